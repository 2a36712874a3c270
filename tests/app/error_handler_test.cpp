#include <gtest/gtest.h>

#include "tests/app/qt_print.h"

#include "app/error_handler.h"
#include "tests/support/test_env.h"
#include "ui/scripted_interaction.h"

namespace vl {
namespace {

TEST(ErrorCategory, Table) {
    EXPECT_EQ(errorCategory(3078), "JET & ISAM etc error");
}

}  // namespace
}  // namespace vl
