#include "platform/gtk/start/single_instance.h"

#include <gtest/gtest.h>

#include <chrono>
#include <utility>

namespace musicbox::gtk {
namespace {

// A later start that the running copy does not answer asks again after a pause that
// doubles from 100 ms to 2 s.
TEST(SingleInstanceTest, ALaterStartPausesLongerEachTimeItIsNotAnswered) {
    using std::chrono::milliseconds;
    const std::pair<int, milliseconds> cases[] = {
        {1, milliseconds{100}},  {2, milliseconds{200}},     {3, milliseconds{400}},
        {4, milliseconds{800}},  {5, milliseconds{1600}},    {6, milliseconds{2000}},
        {7, milliseconds{2000}}, {1000, milliseconds{2000}},
    };
    for (const auto& [unanswered, pause] : cases)
        EXPECT_EQ(RegistrationPause(unanswered), pause) << unanswered << " unanswered";
}

}  // namespace
}  // namespace musicbox::gtk
