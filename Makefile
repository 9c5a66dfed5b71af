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

# The web page: the codec in WebAssembly and a static site in $(BUILD)/web.
# `make serve` serves it on the loopback only; WEB_PORT picks the port.
WEB_PORT ?= 8000
.PHONY: web serve web-test

web:
	@bash web/build.sh $(BUILD)/web

serve: web
	@echo "The page is at http://127.0.0.1:$(WEB_PORT)/ (Ctrl-C stops the server)" >&2
	@python3 -m http.server --bind 127.0.0.1 --directory $(BUILD)/web $(WEB_PORT)

web-test: build web
	@BUILD=$(BUILD) bash web/test/run.sh
