#pragma once

// The Component Object Model as the replay tool's Windows files use it: the
// objects of the system's imaging component, made and released.

#include <objbase.h>
#include <wincodec.h>

#include <cstdio>
#include <memory>
#include <stdexcept>
#include <string>

namespace mandel16 {

struct ComRelease {
  void operator()(IUnknown* object) const { object->Release(); }
};
template <class Interface>
using ComPointer = std::unique_ptr<Interface, ComRelease>;

// Throws std::runtime_error naming the call that failed and its result.
[[noreturn]] inline void fail_com(HRESULT result, const char* call) {
  char code[16];
  std::snprintf(code, sizeof code, "0x%08lX", static_cast<unsigned long>(result));
  throw std::runtime_error(std::string(call) + " failed (" + code + ")");
}

inline void check_com(HRESULT result, const char* call) {
  if (FAILED(result)) fail_com(result, call);
}

// Takes the object that a call has just made into `object`, or throws naming
// the call.
template <class Interface>
ComPointer<Interface> made_com(HRESULT result, Interface*& object, const char* call) {
  check_com(result, call);
  if (!object) fail_com(E_POINTER, call);
  return ComPointer<Interface>(object);
}

// COM is started for the calling thread while this lives, unless it already was.
class ComStarted {
 public:
  ComStarted() : started_(SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED))) {}
  ComStarted(const ComStarted&) = delete;
  ComStarted& operator=(const ComStarted&) = delete;
  ~ComStarted() {
    if (started_) CoUninitialize();
  }

 private:
  bool started_;
};

// The imaging component's factory, for a thread on which COM is started.
inline ComPointer<IWICImagingFactory> imaging_factory() {
  IWICImagingFactory* factory = nullptr;
  const HRESULT result = CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER,
                                          IID_PPV_ARGS(&factory));
  return made_com(result, factory, "CoCreateInstance");
}

}  // namespace mandel16
