// The raster loupe's view timed inside the process on a plot of 32,000 x
// 32,000 dots: making its reductions once, then drawing an 800 x 600 view at
// zooms from the whole plot down to single dots, each after a pan.
#pragma once

namespace bench {

void report_loupe_frame(int runs);

}  // namespace bench
