# The two set-up commands: `make play` plays the sample mazes at the console,
# `make test` runs every test. Both install what they need on a fresh Debian
# 12 machine when run as root, and otherwise say what to install.

BUILD      ?= build
BUILD_TYPE ?= RelWithDebInfo
JOBS       ?= $(shell nproc 2>/dev/null || echo 2)
PLAYDIR    ?= play

PACKAGES = cmake ninja-build g++ make pkg-config libncurses-dev libgtest-dev libgmock-dev \
           libvterm-dev faketime socat telnet python3

# What the fuzz targets need beyond the above.
FUZZ_PACKAGES = clang libclang-rt-14-dev
FUZZ_BUILD    ?= build-fuzz
FUZZ_TARGETS   = $(notdir $(basename $(wildcard fuzz/*_fuzz.cpp)))

.PHONY: all deps build test play call clean asan fuzz-check fuzz

all: build

deps:
	@missing=""; \
	for p in $(PACKAGES); do \
	  dpkg-query -W -f='$${Status}' $$p 2>/dev/null | grep -q "install ok installed" || missing="$$missing $$p"; \
	done; \
	if [ -n "$$missing" ]; then \
	  if [ "$$(id -u)" = 0 ]; then \
	    echo "Installing:$$missing"; \
	    DEBIAN_FRONTEND=noninteractive apt-get update -qq && \
	    DEBIAN_FRONTEND=noninteractive apt-get install -y -qq $$missing </dev/null; \
	  else \
	    echo "Missing packages. Run:"; \
	    echo "  sudo apt-get install -y$$missing"; \
	    exit 1; \
	  fi; \
	fi

$(BUILD)/build.ninja:
	cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=$(BUILD_TYPE)

build: deps $(BUILD)/build.ninja
	cmake --build $(BUILD) -j $(JOBS)

test: build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

# The tests once more under AddressSanitizer and UndefinedBehaviorSanitizer.
asan: deps
	cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DVORREL_SANITIZE=ON
	cmake --build build-asan -j $(JOBS)
	cd build-asan && ASAN_OPTIONS=detect_leaks=1 ctest --output-on-failure -j $(JOBS)

# libFuzzer targets (clang, AddressSanitizer, UndefinedBehaviorSanitizer).
# `fuzz-check` runs each once over its committed seeds; `fuzz` fuzzes each
# for FUZZ_SECONDS (default 60) and prints executions and crashes.
fuzz-check fuzz: PACKAGES += $(FUZZ_PACKAGES)
FUZZ_CONFIGURE = cmake -S . -B $(FUZZ_BUILD) -G Ninja -DCMAKE_CXX_COMPILER=clang++ -DVORREL_FUZZ=ON >/dev/null && \
	cmake --build $(FUZZ_BUILD) -j $(JOBS) --target fuzz_targets

fuzz-check: deps
	$(FUZZ_CONFIGURE)
	@set -e; for t in $(FUZZ_TARGETS); do \
	  name=$${t%_fuzz}; \
	  echo "$$t: $$(ls fuzz/corpus/$$name | wc -l) seeds"; \
	  $(FUZZ_BUILD)/fuzz/$$t -timeout=10 -artifact_prefix=$(FUZZ_BUILD)/ fuzz/corpus/$$name/* \
	    >$(FUZZ_BUILD)/$$t.log 2>&1 || \
	    { tail -40 $(FUZZ_BUILD)/$$t.log; echo "$$t failed on its seeds"; exit 1; }; \
	done

fuzz: deps
	$(FUZZ_CONFIGURE)
	FUZZ_BUILD=$(FUZZ_BUILD) bench/fuzz.sh $(or $(FUZZ_SECONDS),60)

play: build
	@if [ ! -d $(PLAYDIR) ]; then mkdir -p $(PLAYDIR) && cp data/*.VRL data/*.DAT data/*.MAZ $(PLAYDIR)/ 2>/dev/null; \
	  echo "Prepared $(PLAYDIR)/ from data/"; fi
	cd $(PLAYDIR) && ../$(BUILD)/vorrel LOCAL

clean:
	rm -rf $(BUILD) build-asan
