#pragma once

#include <gtest/gtest.h>

#include <string>

#include "core/failure.h"

namespace mandel16::test_support {

// Runs `action` and returns the report with which it ends the program (empty
// for a normal end); a test failure if it does not end it.
template <class Action>
std::string report_of_end(Action&& action) {
  try {
    action();
  } catch (const ProgramEnd& end) {
    return end.report;
  }
  ADD_FAILURE() << "the program did not end";
  return "(no end)";
}

}  // namespace mandel16::test_support
