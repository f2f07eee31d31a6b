/*
 * Checks create_flash and create_draw, which add a record to their list, raise one counter and
 * widen the plot extents. The fixture defines three apertures first, since a D-code without a
 * usable aperture is reported and leaves counters and extents alone. A failed allocation is
 * different: the counter still rises, but no record is kept and the card is shut down.
 */
#include <gtest/gtest.h>

#include "apertures/aperture_table.h"
#include "gerber/plot_lists.h"
#include "support/test_platform.h"
#include "support/transcripts.h"

namespace {

using namespace gerber;
using testing_support::kavrolex_test;

class plot_lists_test : public kavrolex_test {
protected:
    void SetUp() override
    {
        kavrolex_test::SetUp();
        apertures::define_aperture(apertures::shape_round, 10, 50, 50, 0);
        apertures::define_aperture(apertures::shape_round, 11, 11, 11, 0);
        apertures::define_aperture(apertures::shape_rectangle, 12, 10, 40, 0);
        // Drops whatever the definitions printed, so that a test sees only its own messages.
        take_transcript();
    }
};

TEST_F(plot_lists_test, starts_empty)
{
    EXPECT_EQ(flash_list.head, nullptr);
    EXPECT_EQ(draw_list.tail, nullptr);
    // The empty box is inside out, minimum above maximum, so that a first record near the origin
    // sets both sides.
    EXPECT_EQ(plot_extents.x_min, 10000);
    EXPECT_EQ(plot_extents.x_max, -10000);
    EXPECT_EQ(plot_extents.y_min, 10000);
    EXPECT_EQ(plot_extents.y_max, -10000);
    EXPECT_EQ(plot_counters.flashes + plot_counters.point_draws + plot_counters.diagonal_draws, 0);
}

TEST_F(plot_lists_test, a_flash_grows_the_box_by_half_its_aperture)
{
    create_flash(1000, 2000, 10);
    // Half of size 50 is 25, so X runs from 1000 - 25 to 1000 + 25.
    EXPECT_EQ(plot_extents.x_min, 975);
    EXPECT_EQ(plot_extents.x_max, 1025);
    EXPECT_EQ(plot_extents.y_min, 1975);
    EXPECT_EQ(plot_extents.y_max, 2025);
    EXPECT_EQ(plot_counters.flashes, 1);
    create_flash(0, 0, 12);  // a rectangle widens Y by half its first size too
    EXPECT_EQ(plot_extents.y_min, -5);
    EXPECT_EQ(plot_lists(), "F 1000 2000 D10\nF 0 0 D12\n");
}

TEST_F(plot_lists_test, draws_count_in_exactly_one_counter)
{
    create_draw(0, 0, 100, 0, 11);
    create_draw(0, 0, 0, 100, 11);
    // Both X and Y are equal here, yet it counts only as a point, not as vertical or horizontal
    // too.
    create_draw(5, 5, 5, 5, 11);
    create_draw(0, 0, 3, 4, 11);
    EXPECT_EQ(plot_counters.vertical_draws, 1) << "equal Y counts as vertical";
    EXPECT_EQ(plot_counters.horizontal_draws, 1);
    EXPECT_EQ(plot_counters.point_draws, 1);
    EXPECT_EQ(plot_counters.diagonal_draws, 1);
    EXPECT_EQ(plot_lists(), "D 0 0 100 0 11\nD 0 0 0 100 11\nD 5 5 5 5 11\nD 0 0 3 4 11\n");
    // Half of 11 is cut to 5, which gives 0 - 5 here and 100 + 5 for the maximum.
    EXPECT_EQ(plot_extents.x_min, -5);
    EXPECT_EQ(plot_extents.x_max, 105);
    EXPECT_EQ(plot_extents.y_max, 105);
}

TEST_F(plot_lists_test, unusable_d_codes_are_reported_and_not_counted)
{
    create_flash(1, 1, 100);
    create_flash(1, 1, 9);
    create_draw(1, 1, 2, 2, -1);
    create_draw(1, 1, 2, 2, 99);
    EXPECT_EQ(take_transcript(),
              "Undefined or Bad aperture # 100 in create_flash.\n"
              "Undefined or Bad aperture # 9 in create_flash.\n"
              " Unassigned or Bad aperture # -1 in create_draw.\n"
              " Unassigned or Bad aperture # 99 in create_draw.\n");
    EXPECT_EQ(plot_counters.flashes, 0);
    EXPECT_EQ(plot_counters.diagonal_draws, 0);
    EXPECT_TRUE(plot_extents.empty());
}

TEST_F(plot_lists_test, a_record_that_cannot_be_had_is_reported_shuts_the_card_down_and_still_counts)
{
    // The shutdown reads this register and prints its value, so the text in stop_lines depends on
    // it.
    p.card.preset(0x302, 0x11);
    p.heap.fail_nth(1);
    create_flash(500, 500, 10);
    // Counted anew from here, so that the draw's own allocation is the one that fails.
    p.heap.fail_nth(1);
    create_draw(0, 0, 3, 4, 10);
    const std::string shut_down = testing_support::stop_lines;
    EXPECT_EQ(take_transcript(), std::string("Memory exhausted in create_flash.\n") + shut_down +
                                     "Memory exhausted in create_draw.\n" + shut_down);
    // Counters rise even without a record, so they can exceed the number of records in the lists.
    EXPECT_EQ(plot_counters.flashes, 1);
    EXPECT_EQ(plot_counters.diagonal_draws, 1);
    EXPECT_EQ(flash_list.head, nullptr);
    EXPECT_EQ(draw_list.head, nullptr);
    EXPECT_TRUE(plot_extents.empty()) << "the extents do not grow";
    EXPECT_EQ(p.card.log().back(), (platform::port_access{platform::port_access::kind::write, 0x0A, 0x05}));
}

TEST_F(plot_lists_test, extents_near_the_16_bit_limits_do_not_wrap)
{
    // 32760 + 25 is 32785, above the 16-bit maximum of 32767, so the extents need a wider type
    // than the coordinates' range suggests.
    create_flash(32760, -32760, 10);
    EXPECT_EQ(plot_extents.x_max, 32785);
    EXPECT_EQ(plot_extents.y_min, -32785);
}

}  // namespace
