# One-word entry points; each installs what is missing first.
BUILD := build
SANITIZE_BUILD := build-sanitize
FUZZ_BUILD := build-fuzz
THREAD_BUILD := build-thread
# ON fails every build on a warning, as CI does.
WERROR ?= OFF
SECONDS ?= 60
DEMO := $(BUILD)/demo
PREFIX ?= /usr/local

.PHONY: all deps build demo gui screenshot test test-sanitize test-thread bench fuzz install package clean

all: build

deps:
	@scripts/install-deps.sh

build: deps
	cmake -S . -B $(BUILD) -G Ninja -DKAVROLEX_WERROR=$(WERROR) -DCMAKE_BUILD_TYPE=RelWithDebInfo
	cmake --build $(BUILD)

# The whole job on the shipped example: picture.dat and picture.png in $(DEMO).
demo: build
	mkdir -p $(DEMO)
	cd $(DEMO) && ../app/kavrolex --aperture ../../examples/demo.apl --gerber ../../examples/demo.top \
	  --png picture.png --plot </dev/null
	@echo "Pictures written to $(DEMO)/picture.dat and $(DEMO)/picture.png"

# The operator's window.
gui: build
	$(BUILD)/app/kavrolex-gui

# docs/window.png and docs/loupe.png: the window after plotting the example and
# the raster loupe zoomed in on it, rendered offscreen.
screenshot: build
	mkdir -p $(DEMO)
	cd $(DEMO) && QT_QPA_PLATFORM=offscreen ../app/kavrolex-gui --aperture ../../examples/demo.apl \
	  --gerber ../../examples/demo.top --plot --screenshot ../../docs/window.png \
	  --loupe-screenshot ../../docs/loupe.png

test: build
	ctest --test-dir $(BUILD) --output-on-failure -j4

# The same suite under AddressSanitizer and UndefinedBehaviorSanitizer.
test-sanitize: deps
	cmake -S . -B $(SANITIZE_BUILD) -G Ninja -DKAVROLEX_WERROR=$(WERROR) -DCMAKE_BUILD_TYPE=Debug -DKAVROLEX_SANITIZE=ON
	cmake --build $(SANITIZE_BUILD)
	ASAN_OPTIONS=halt_on_error=1:detect_leaks=1 UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
	  ctest --test-dir $(SANITIZE_BUILD) --output-on-failure -j4

# The tests that plot, under ThreadSanitizer: the raster threads at one,
# two and many, the importer's merging, parsing and filling threads, and the
# fuzzers' inputs.
THREADED_TESTS := ^(command_feed|ordered_work|span_set|fill_threads|gerber_command_test|listing_beside_plot_test|reader_paths_test|stamp_test|stroke_test|slab_walker_test|coverage_test|plot_loop_test|differential_test|png_test|fuzz_replay)\.
test-thread: deps
	cmake -S . -B $(THREAD_BUILD) -G Ninja -DKAVROLEX_WERROR=$(WERROR) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKAVROLEX_THREAD_SANITIZE=ON
	cmake --build $(THREAD_BUILD) --target kavrolex_tests
	TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 \
	  ctest --test-dir $(THREAD_BUILD) --output-on-failure -j4 -R '$(THREADED_TESTS)'

# Speed and memory on synthetic boards, against gerbv too.
bench: build
	cmake --build $(BUILD) --target kavrolex-bench
	$(BUILD)/bench/kavrolex-bench $(BUILD)/app/kavrolex $(BUILD)/bench-boards

# Each libFuzzer target for SECONDS seconds (clang, AddressSanitizer and
# UndefinedBehaviorSanitizer).
fuzz: deps
	@scripts/install-deps.sh --fuzz
	cmake -S . -B $(FUZZ_BUILD) -G Ninja -DKAVROLEX_WERROR=$(WERROR) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ \
	  -DKAVROLEX_FUZZ=ON -DKAVROLEX_TESTS=OFF
	cmake --build $(FUZZ_BUILD) --target fuzz_aperture_list fuzz_gerber_file fuzz_whole_job \
	  fuzz_importer fuzz_round_trip
	scripts/fuzz.sh $(FUZZ_BUILD) $(SECONDS)

# The programs, manual pages, desktop entry and icon under $(PREFIX) (DESTDIR
# is honoured too).
install: build
	cmake --install $(BUILD) --prefix $(PREFIX)

# A Debian package of the same, its dependencies found by dpkg-shlibdeps.
package: build
	@scripts/install-deps.sh --package
	cd $(BUILD) && cpack -G DEB
	@deb=$$(ls $(BUILD)/kavrolex_*.deb) && echo "Package written: $$deb" && \
	  echo "Depends: $$(dpkg-deb -f $$deb Depends)"

clean:
	rm -rf $(BUILD) $(SANITIZE_BUILD) $(FUZZ_BUILD) $(THREAD_BUILD)
