#include "platform/usb_keys.h"

#include <gtest/gtest.h>

namespace mandel16 {
namespace {

// A scan code, with the E0 prefix or without, names one place: the keys of
// the enhanced keyboard that share their code with an older key are told
// apart by the prefix.
TEST(UsbKeyOfPcScan, ThePrefixTellsApartTheKeysOfOneCode) {
  struct Case {
    std::uint8_t scan;
    bool e0_prefix;
    UsbKey key;
  };
  const Case cases[] = {
      {0x1E, false, usb_key::a},
      {0x02, false, usb_key::digit_1},
      {0x1C, false, usb_key::enter},
      {0x1C, true, usb_key::keypad_enter},
      {0x1D, false, usb_key::left_ctrl},
      {0x1D, true, usb_key::right_ctrl},
      {0x38, false, usb_key::left_alt},
      {0x38, true, usb_key::right_alt},
      {0x35, false, usb_key::slash},
      {0x35, true, usb_key::keypad_divide},
      {0x47, false, usb_key::keypad_digit(7)},
      {0x47, true, usb_key::home},
      {0x53, false, usb_key::keypad_period},
      {0x53, true, usb_key::del},
      {0x4B, true, usb_key::left},
      {0x3B, false, usb_key::f1},
      {0x57, false, usb_key::function_key(11)},
      {0x56, false, usb_key::non_us_backslash},
      {0x00, false, 0},
      {0x1E, true, 0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(usb_key_of_pc_scan(c.scan, c.e0_prefix), c.key)
        << int{c.scan} << (c.e0_prefix ? " E0" : "");
}

}  // namespace
}  // namespace mandel16
