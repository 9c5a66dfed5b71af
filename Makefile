# Front door over CMake. Build chatter goes to standard error, so that
# `make run > listing.txt` captures the listing and nothing else.
BUILD ?= build
PREFIX ?= /usr/local
CMAKE_ARGS ?=

.PHONY: all build run test install bench clean

all: build

$(BUILD)/CMakeCache.txt:
	@cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release $(CMAKE_ARGS) >&2

build: $(BUILD)/CMakeCache.txt
	@cmake --build $(BUILD) --parallel >&2

run: build
	@./$(BUILD)/picture

test: build
	@ctest --test-dir $(BUILD) --output-on-failure

install: build
	@cmake --install $(BUILD) --prefix $(PREFIX)

bench: build
	@bash bench/run.sh $(BUILD)

clean:
	@rm -rf $(BUILD)
