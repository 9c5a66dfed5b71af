# Front door over CMake. Build chatter goes to standard error, so that
# `make run > listing.txt` captures the listing and nothing else. (With -C,
# make itself announces the directory on standard output before it reads
# this file, so `make -s -C DIR run` is the form that captures the listing.)
#
#   build/         the program, picturetext and the C library (make build, install);
#                  the tests too (make test)
#   build/run/     the program alone, which needs only CMake and a C++ compiler (make, make run)
#                  and, with TEXT=FILE, the program carrying the text in FILE
#   build/bench/   the benchmark's build, kept out of the others (make bench)
BUILD ?= build
PREFIX ?= /usr/local
CMAKE_ARGS ?=
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
TEXT ?=

NEED_PACKAGES = scripts/need-packages
# Where CMake's chatter goes: standard error, or nowhere under `make -s`,
# which then writes nothing but the listing and any fault.
CHATTER = $(if $(findstring s,$(firstword -$(MAKEFLAGS))),>/dev/null,>&2)
CONFIGURE = cmake -S . -DCMAKE_BUILD_TYPE=Release
PROGRAM_BUILD = $(BUILD)/run

.PHONY: all program run build test install bench clean quality-table

all: program

# A build folder counts as configured once CMake has generated its Makefile:
# a configure that failed leaves a cache but no Makefile, and runs again.
$(BUILD)/Makefile:
	@$(NEED_PACKAGES) test
	@$(CONFIGURE) -B $(BUILD) $(CMAKE_ARGS) $(CHATTER)

$(BUILD)/run/Makefile:
	@$(CONFIGURE) -B $(BUILD)/run -DPICTURE_TOOLS=OFF -DPICTURE_TESTS=OFF $(CMAKE_ARGS) $(CHATTER)

program: $(PROGRAM_BUILD)/Makefile
	@cmake --build $(PROGRAM_BUILD) --parallel $(JOBS) --target picture $(CHATTER)

ifeq ($(TEXT),)
run: program
	@$(PROGRAM_BUILD)/picture
else
# A text of one's own, in any form a reader takes, in the same configured
# folder: the header is written only for a text that is a picture, so a bad
# one stops with the reader's one line and leaves nothing behind.
run: $(PROGRAM_BUILD)/Makefile
	@cmake --build $(PROGRAM_BUILD) --parallel $(JOBS) --target text_header \
	    >$(PROGRAM_BUILD)/text_header.log 2>&1 || { cat $(PROGRAM_BUILD)/text_header.log >&2; exit 1; }
	@mkdir -p $(PROGRAM_BUILD)/carried
	@$(PROGRAM_BUILD)/text_header '$(subst ','\'',$(TEXT))' $(PROGRAM_BUILD)/carried/picture_text.h
	@cmake --build $(PROGRAM_BUILD) --parallel $(JOBS) --target picture_carrying $(CHATTER)
	@$(PROGRAM_BUILD)/picture_carrying
endif

# The program, picturetext, the C library and encode_raw: what `make install`
# installs and the bindings' tests run, without compiling the tests.
TOOL_TARGETS = picture picturetext picturetext_static picturetext_shared encode_raw

build: $(BUILD)/Makefile
	@cmake --build $(BUILD) --parallel $(JOBS) --target $(TOOL_TARGETS) $(CHATTER)

# Everything the folder holds, the tests with the rest, then the tests run.
test: $(BUILD)/Makefile
	@cmake --build $(BUILD) --parallel $(JOBS) $(CHATTER)
	@ctest --test-dir $(BUILD) --output-on-failure --parallel $(JOBS)

# The search's quality table (tests/data/quality_table.txt) written again
# from this build: for a change meant to alter the encoder's texts.
quality-table: build
	@$(BUILD)/quality_table_test --update

install: build install-python
	@cmake --install $(BUILD) --prefix $(PREFIX)

# The Python package in bindings/python, for Debian's python3 and its
# python3-pil and python3-numpy: pip compiles the C interface into it. Built
# into $(BUILD)/python for its tests; `make install` puts it in PYTHON_SITE,
# where that python3 looks without PYTHONPATH: the user's site-packages when
# PREFIX is the user's base (~/.local), else PREFIX's dist-packages (Debian's
# name for the folder under /usr/local).
PYTHON ?= /usr/bin/python3
PYTHON_SITE ?= $(shell $(PYTHON) -c 'import os, site, sys; \
    prefix = os.path.realpath(sys.argv[1]); \
    user = prefix == os.path.realpath(site.getuserbase()); \
    print(site.getusersitepackages() if user else \
          "%s/lib/python%d.%d/dist-packages" % (prefix, *sys.version_info[:2]))' '$(PREFIX)')
PIP_INSTALL = $(PYTHON) -m pip install --no-build-isolation --no-deps --no-index --quiet \
    --root-user-action=ignore --upgrade
.PHONY: python python-test install-python

python:
	@$(NEED_PACKAGES) python
	@$(PIP_INSTALL) --target $(BUILD)/python ./bindings/python >&2

python-test: build python
	@PYTHONPATH=$(abspath $(BUILD))/python PICTURETEXT_CLI=$(abspath $(BUILD))/picturetext \
	    $(PYTHON) -m pytest -q -p no:cacheprovider bindings/python/tests

# The Python package on a Dask LocalCluster of two worker processes, its
# manifest checked against the command line's records (examples/dask/).
.PHONY: dask-test
dask-test: build python
	@$(NEED_PACKAGES) dask
	@PYTHONPATH=$(abspath $(BUILD))/python $(PYTHON) examples/dask/check.py $(BUILD)/picturetext

install-python:
	@$(NEED_PACKAGES) python
	@$(PIP_INSTALL) --target $(DESTDIR)$(PYTHON_SITE) ./bindings/python >&2

# Measures everything beside its peers and writes docs/benchmarks.md from what
# that run measured (bench/run.sh); JPEG XL joins when cjxl is installed.
bench:
	@$(NEED_PACKAGES) test bench web web-test js python dask
	@WEB_TEST_MODULES=$(BUILD)/web-test bash bench/run.sh $(BUILD)/bench

clean:
	@rm -rf $(BUILD)

# The web page: the codec in WebAssembly and a static site in $(BUILD)/web.
# `make serve` serves it on the loopback only; WEB_PORT picks the port.
WEB_PORT ?= 8000
.PHONY: web serve web-test

# The codec is compiled again only when a source of it changed, and a page
# file copied only when it changed, so `make serve` starts at once when
# nothing did.
# The library's sources and headers, as every build of it reads them.
LIBRARY_SOURCES = library/sources.txt $(filter %.cpp,$(file < library/sources.txt)) \
    $(wildcard include/picturetext/*.h picture/*.h library/*.h library/search/*.h)
WEB_CODEC_SOURCES = web/codec_api.cpp web/build.sh web/colour_api.cpp web/colour_build.sh \
    imageio/colour_profile.cpp imageio/colour_profile.h $(LIBRARY_SOURCES)
WEB_PAGE = $(patsubst web/%,$(BUILD)/web/%,$(wildcard web/*.html web/*.css web/*.js))

$(BUILD)/web/codec.js: $(WEB_CODEC_SOURCES)
	@$(NEED_PACKAGES) web
	@bash web/build.sh $(BUILD)/web

$(BUILD)/web/%: web/% | $(BUILD)/web/codec.js
	@cp $< $@

web: $(BUILD)/web/codec.js $(WEB_PAGE)

serve: web
	@echo "The page is at http://127.0.0.1:$(WEB_PORT)/ (Ctrl-C stops the server)" >&2
	@python3 -m http.server --bind 127.0.0.1 --directory $(BUILD)/web $(WEB_PORT)

# Only the browser tests need a browser.
web-test: build web python
	@$(NEED_PACKAGES) web-test
	@BUILD=$(BUILD) bash web/test/run.sh

# The JavaScript package in bindings/js: its tests against $(BUILD)/picturetext
# and in Chromium, and the package as a tarball in $(BUILD)/npm (npm pack
# needs no network). Its development tools (terser for the benchmark's size,
# puppeteer-core for the browser tests, and the frameworks, Vite, sharp and
# TypeScript the adapters are tested with) come from its package-lock.json.
JS = bindings/js
.PHONY: js-modules js-test npm

js-modules: $(JS)/node_modules/.package-lock.json

$(JS)/node_modules/.package-lock.json: $(JS)/package-lock.json
	@$(NEED_PACKAGES) js
	@cd $(JS) && npm ci --no-audit --no-fund --loglevel=error >&2

# The encoder's WebAssembly, rebuilt when the library's sources change.
$(JS)/encode_wasm.js: $(JS)/encode_build.sh $(LIBRARY_SOURCES)
	@$(NEED_PACKAGES) js
	@bash $(JS)/encode_build.sh $@

js-test: build js-modules $(JS)/encode_wasm.js
	@PICTURETEXT=$(abspath $(BUILD))/picturetext node --test $(JS)/test/*.test.mjs

npm: $(JS)/encode_wasm.js
	@$(NEED_PACKAGES) js
	@mkdir -p $(BUILD)/npm
	@cd $(JS) && npm pack --offline --pack-destination $(abspath $(BUILD))/npm >&2

# The conformance vectors (conformance/decode.jsonl) written again from what
# this build's picturetext makes of each input, and the decoders in Go, Rust,
# Java and PHP (bindings/) each checked against them with Debian's toolchain,
# offline, built in $(BUILD)/ports. The Rust crate is for Debian's rustc,
# whatever cargo comes first on PATH.
PORTS = $(abspath $(BUILD))/ports
PORTS_CARGO ?= /usr/bin/cargo
PORTS_RUSTC ?= /usr/bin/rustc
.PHONY: vectors ports-test

vectors: build
	@python3 conformance/generate.py $(BUILD)/picturetext conformance/decode.jsonl

ports-test:
	@$(NEED_PACKAGES) ports
	@cd bindings/go && GOPROXY=off GOCACHE=$(PORTS)/go go test ./...
	@RUSTC=$(PORTS_RUSTC) CARGO_TARGET_DIR=$(PORTS)/rust $(PORTS_CARGO) test --offline --quiet \
	    --manifest-path bindings/rust/Cargo.toml
	@javac -Xlint:all -Werror -d $(PORTS)/java bindings/java/src/picturetext/*.java \
	    bindings/java/test/ConformanceTest.java
	@java -cp $(PORTS)/java ConformanceTest conformance/decode.jsonl
	@php bindings/php/tests/conformance.php conformance/decode.jsonl
