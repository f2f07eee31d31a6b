#include "raster/indexed_raster.h"

#include <algorithm>

#include "gerber/plot_lists.h"
#include "platform/processors.h"
#include "raster/picture.h"

namespace raster {

std::optional<unsigned> raster_threads;

namespace {

// The bands in hand, one bit a dot, take at most this.
constexpr std::size_t in_hand_bytes = 4u << 20;

// The plot lists' flashes and draws.
std::uint64_t listed_features()
{
    const gerber::counters& c = gerber::plot_counters;
    return std::uint64_t(c.flashes) + c.point_draws + c.vertical_draws + c.horizontal_draws + c.diagonal_draws;
}

// A feature costs a raster thread about as much time as the writer takes
// for this many bytes of picture: it is rastered in every band it reaches.
constexpr std::uint64_t picture_bytes_a_feature = 2700;

// As many raster threads as raster the features while the picture is
// written, within the processors the process may use and the bands there
// are, at least one: more only cost processor time and switches (twelve
// cost a third more than one on the stress board, which needs four; twice
// its features on the same area need eight). On a single processor none:
// a raster thread there only takes turns with the plot loop's, which then
// rasters each band itself (0.97 to 0.98 of the time on the stress board).
unsigned thread_count(const band_frame& frame)
{
    if (raster_threads)
        return *raster_threads;
    const std::uint64_t processors = platform::usable_processors();
    if (processors <= 1)
        return 0;
    const auto bands = static_cast<std::uint64_t>(std::max(frame.bands, 1));
    const std::uint64_t picture = std::max<std::uint64_t>(bands * picture_bytes(frame), 1);
    const std::uint64_t keep_up = (listed_features() * picture_bytes_a_feature + picture - 1) / picture;
    return static_cast<unsigned>(std::max<std::uint64_t>(std::min({processors, bands, keep_up}), 1));
}

// The picture text of the bands in hand, one byte a dot, takes at most this.
constexpr std::size_t in_hand_text_bytes = 8u << 20;

// Three times as many bands in hand as there are threads, within the
// budgets, so that a slow band holds none of them up; two at least, the
// band being written and the next.
std::size_t bands_in_hand(const band_frame& frame)
{
    const std::size_t band_bytes = static_cast<std::size_t>(frame.mils_per_band) *
                                   ((static_cast<std::size_t>(frame.line_length) + 63) / 64 * 8);
    const std::size_t within = std::min(in_hand_bytes / band_bytes, in_hand_text_bytes / picture_bytes(frame));
    return std::clamp<std::size_t>(within, 2, std::max(3 * thread_count(frame), 2u));
}

}  // namespace

// The threads are made first: they sort the lists before their first band.
indexed_raster::indexed_raster(const band_frame& frame, bool negative)
    : pool_(static_cast<unsigned>(std::min<std::size_t>(thread_count(frame), bands_in_hand(frame)))),
      job_(gather_plot_job(frame, negative, pool_)),
      text_(negative ? coverage::table(clear_dot, marked_dot) : coverage::table(marked_dot, clear_dot)),
      draws_(std::make_unique_for_overwrite<draw_item[]>(job_.features.draws.first.back())),
      hand_over_(job_.features, frame.bands),
      bands_(bands_in_hand(frame))
{
    for (band_job& band : bands_)
        band.picture = std::make_unique_for_overwrite<char[]>(picture_bytes(frame));
}

// The waits of the hand-over end first, so that no raster thread is left
// waiting for a band that is never started; then the threads are joined,
// before the bands they write go.
indexed_raster::~indexed_raster()
{
    hand_over_.cancel();
    pool_.stop();
}

void indexed_raster::start(std::int32_t k, int base_y)
{
    band_job& band = bands_[static_cast<std::size_t>(k) % bands_.size()];
    band.k = k;
    band.base = base_y;
    pool_.give(band.ticket, [this, &band] { raster_band(band); });
}

void indexed_raster::raster_band(band_job& band)
{
    const band_frame& frame = job_.frame;
    if (!hand_over_.take_features(band.k, band.flashes, band.draws))
        return;
    const auto k = static_cast<std::size_t>(band.k);
    const by_band<draw_copy>& draws = job_.features.draws;
    for (std::uint32_t i = draws.first[k]; i < draws.first[k + 1]; ++i)
        draws_[i] = set_up_draw(draws.items[i], job_.shapes, frame);
    if (!hand_over_.set_up_made(band.k))
        return;
    band.dots.reset(frame.mils_per_band, frame.line_length);
    for (std::uint32_t i : band.flashes)
        write_stamp(job_.features.flashes.items[i], band.base, frame, band.dots);
    for (std::uint32_t i : band.draws)
        write_draw(draws_[i], band.base, frame, band.dots);
    picture_lines(band.dots, text_, frame, 0, frame.mils_per_band - 1, band.picture.get());
}

const coverage& indexed_raster::finished(std::int32_t k)
{
    band_job& band = bands_[static_cast<std::size_t>(k) % bands_.size()];
    pool_.wait(band.ticket);
    return band.dots;
}

std::string_view indexed_raster::picture(std::int32_t k) const
{
    return {bands_[static_cast<std::size_t>(k) % bands_.size()].picture.get(), picture_bytes(job_.frame)};
}

}  // namespace raster
