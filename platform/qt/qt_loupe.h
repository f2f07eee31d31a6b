// The raster loupe: a window of its own showing the last plot's kept
// raster at any zoom, from the whole plot down to single dots. The wheel
// zooms about the pointer, a drag pans, a drag with Shift measures, Home
// fits the whole plot; the status line gives the pointer's place. File
// offers the raster saved as TIFF or PNG.
#pragma once

#include <QLabel>
#include <QMainWindow>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/raster_view.h"
#include "platform/window_system.h"

namespace platform::qt {

class raster_loupe final : public QMainWindow {
public:
    raster_loupe();
    ~raster_loupe() override;

    // The raster shown, fitted to the window; null shows none.
    void show_raster(std::shared_ptr<const dot_bitmap> raster, raster_saver save);
    // Null when no raster is shown.
    raster_view* view() const { return view_.get(); }
    QWidget* canvas() const;
    QAction* save_tiff_action() const { return save_tiff_; }
    QAction* save_png_action() const { return save_png_; }
    QLabel* status_line() const { return status_; }

    // The save dialog and the failure message, replaceable so that tests
    // answer them: the path chosen (nothing on Cancel), from a caption and a
    // pattern such as "*.tif".
    std::function<std::optional<std::string>(std::string_view caption, std::string_view pattern)> choose_save_path;
    std::function<void(std::string_view text)> show_failure;

private:
    class canvas_widget;
    void save(raster_format format);

    std::unique_ptr<raster_view> view_;
    raster_saver save_ = nullptr;
    canvas_widget* canvas_ = nullptr;
    QLabel* status_ = nullptr;
    QAction* save_tiff_ = nullptr;
    QAction* save_png_ = nullptr;
};

}  // namespace platform::qt
