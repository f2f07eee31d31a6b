// A whole job run once with each of its allocations failing in turn: the
// failing site reports itself, the card is shut down where a record or a band
// line is missing, Plot refuses an incomplete band set, and nothing leaks.
#include <gtest/gtest.h>

#include "device/init.h"
#include "shell/main_window.h"
#include "shell/options.h"
#include "support/test_platform.h"

namespace {

using testing_support::test_platform;
using testing_support::test_window;

const char* const list =
    "D10 C 9 9 3 F\r\nD11 O 7 4 0 F\r\nD12 R 5 5 0 F\r\nD13 T 11 7 3 F\r\nD14 E 6 3 0 F\r\nD15 M 4 4 0 D\r\n";
const char* const plot =
    "%FSLAX23Y23*%\r\nD10*\r\nX100Y100D03*\r\nD13*\r\nX200Y150D03*\r\nD11*\r\nX100Y100D02*\r\nX300Y100D01*\r\n"
    "X250Y250D01*\r\nD15*\r\nX250Y250D01*\r\n";

struct outcome {
    std::string transcript;
    std::vector<std::string> messages;
    bool picture;
    std::uint64_t allocations;
    std::size_t leaked;
};

// The job with the nth allocation failing (0: none).
outcome run_job(std::uint64_t n)
{
    outcome out{};
    {
        test_platform p;
        p.card.preset(0x302, 0x11);
        device::init_proc();
        shell::reset_shell_state();
        test_window win;
        shell::main_window window(win);
        p.files.put("a.apl", list);
        p.files.put("p.top", plot);
        p.heap.fail_nth(n);
        win.choose(shell::id_aperture, "a.apl");
        win.choose(shell::id_gerber, "p.top");
        win.choose(shell::id_plot);
        out.transcript = p.console.text();
        out.messages = win.messages;
        out.picture = p.files.get("picture.dat") != nullptr;
        out.allocations = p.heap.calls();
        device::release_program_state();
        out.leaked = p.heap.blocks();
    }
    return out;
}

TEST(allocation_sweep, every_failing_allocation_is_reported_and_nothing_leaks)
{
    const outcome clean = run_job(0);
    ASSERT_TRUE(clean.picture);
    ASSERT_GT(clean.allocations, 200u);  // six apertures with their bitmaps, five records, 2 x 100 band lines
    const std::pair<const char*, bool> sites[] = {
        {" failed to allocate record memory.", false}, {" failed to allocate bitmap memory.", false},
        {"Memory exhausted in create_flash.", true},   {"Memory exhausted in create_draw.", true},
        {"] failed.", true},
    };
    for (std::uint64_t n = 1; n <= clean.allocations; ++n) {
        SCOPED_TRACE("allocation " + std::to_string(n));
        const outcome o = run_job(n);
        EXPECT_EQ(o.leaked, 0u);
        int reported = 0;
        for (auto [message, shuts_down] : sites) {
            const auto at = o.transcript.find(message);
            if (at == std::string::npos)
                continue;
            ++reported;
            const auto next = o.transcript.find('\n', at) + 1;
            if (shuts_down) {
                EXPECT_EQ(o.transcript.compare(next, 32, "write_control sends 0 to a reg.\n"), 0);
            }
        }
        EXPECT_EQ(reported, 1);
        const bool band_line = o.transcript.find("getmem(band") != std::string::npos;
        EXPECT_EQ(o.picture, !band_line);
        if (band_line) {
            EXPECT_EQ(o.messages,
                      std::vector<std::string>{"Help: Band memory is incomplete: a band line could not be allocated."});
        }
    }
}

}  // namespace
