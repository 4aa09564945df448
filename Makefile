# The two set-up commands: `make play` plays the sample mazes at the console,
# `make test` runs every test. Both install what they need on a fresh Debian
# 12 machine when run as root, and otherwise say what to install.
#
# Compiler warnings stop the build only with WERROR=ON (CI gives it), so a
# newer compiler's new warning does not stop a sysop's `make play`.

BUILD      ?= build
BUILD_TYPE ?= RelWithDebInfo
JOBS       ?= $(shell nproc 2>/dev/null || echo 2)
PLAYDIR    ?= play

# What the two programs need to build, and what the tests need beyond that.
PLAY_PACKAGES = cmake ninja-build g++ make libncurses-dev libssl-dev
TEST_PACKAGES = pkg-config libgtest-dev libgmock-dev libvterm-dev faketime socat telnet python3 \
                binkd groff-base mandoc lintian dpkg-dev file hjson-go chromium tidy
PACKAGES      = $(PLAY_PACKAGES) $(TEST_PACKAGES)
# What `deps` makes sure of: everything, unless the target asks for less.
NEED          = $(PACKAGES)

# WERROR=ON or OFF, when given, is passed on to CMake; when not, a build
# folder keeps what it was configured with (off in a new one).
WERROR ?=
WERROR_FLAG   = $(if $(WERROR),-DWERROR=$(WERROR))
# True when $(BUILD) was configured with the WERROR given (or none was given).
WERROR_CACHED = $(if $(WERROR),&& grep -qsx 'WERROR:BOOL=$(WERROR)' $(BUILD)/CMakeCache.txt)

# What the fuzz targets need beyond the above.
FUZZ_PACKAGES = clang libclang-rt-14-dev
FUZZ_BUILD    ?= build-fuzz
FUZZ_TARGETS   = $(notdir $(basename $(wildcard fuzz/*_fuzz.cpp)))

# Where `make install` puts things: $(DESTDIR)$(PREFIX)/games, .../share/vorrel,
# .../share/man/man6 and .../share/doc/vorrel.
PREFIX  ?= /usr/local
DESTDIR ?=

# The programs built with clang, warnings stopping the build, and the
# source checks (clang-format and clang-tidy, see tools/lint.sh), which
# take their compile commands from the same folder.
CLANG_BUILD    ?= build-clang
CLANG_PACKAGES = $(PLAY_PACKAGES) clang
LINT_PACKAGES  = $(CLANG_PACKAGES) clang-tidy clang-format

.PHONY: all deps build programs test play call clean asan fuzz-check fuzz soak install uninstall deb \
        clang lint

all: build

deps:
	@missing=""; \
	for p in $(NEED); do \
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

# `make play` and the install targets configure without the tests, so they
# need none of the test packages; `make build` and `make test` switch the
# tests on in the same build folder.
CONFIGURE = cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=$(BUILD_TYPE) -DCMAKE_INSTALL_PREFIX=$(PREFIX) \
            $(WERROR_FLAG)

build: deps
	@grep -qs '^BUILD_TESTING:BOOL=ON' $(BUILD)/CMakeCache.txt $(WERROR_CACHED) || $(CONFIGURE) -DBUILD_TESTING=ON
	cmake --build $(BUILD) -j $(JOBS)

# The two programs alone.
programs: deps
	@test -f $(BUILD)/build.ninja $(WERROR_CACHED) || $(CONFIGURE) -DBUILD_TESTING=OFF
	cmake --build $(BUILD) -j $(JOBS) --target vorrel roomwright

test: build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

# The tests once more under AddressSanitizer and UndefinedBehaviorSanitizer.
asan: deps
	cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DVORREL_SANITIZE=ON $(WERROR_FLAG)
	cmake --build build-asan -j $(JOBS)
	cd build-asan && ASAN_OPTIONS=detect_leaks=1 ctest --output-on-failure -j $(JOBS)

# libFuzzer targets (clang, AddressSanitizer, UndefinedBehaviorSanitizer).
# `fuzz-check` runs each once over its committed seeds; `fuzz` fuzzes each
# for FUZZ_SECONDS (default 60) and prints executions and crashes.
fuzz-check fuzz: PACKAGES += $(FUZZ_PACKAGES)
FUZZ_CONFIGURE = cmake -S . -B $(FUZZ_BUILD) -G Ninja -DCMAKE_CXX_COMPILER=clang++ -DVORREL_FUZZ=ON \
	$(WERROR_FLAG) >/dev/null && \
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

# vorrel and roomwright built with clang++, every warning an error, in
# $(CLANG_BUILD)/.
CLANG_CONFIGURE = cmake -S . -B $(CLANG_BUILD) -G Ninja -DCMAKE_CXX_COMPILER=clang++ \
	-DCMAKE_BUILD_TYPE=$(BUILD_TYPE) -DBUILD_TESTING=OFF -DWERROR=ON >/dev/null

clang: NEED = $(CLANG_PACKAGES)
clang: deps
	$(CLANG_CONFIGURE)
	cmake --build $(CLANG_BUILD) -j $(JOBS) --target vorrel roomwright

# clang-format over every source and test, clang-tidy over every program
# source, and the layers' includes; each fails on a finding.
lint: NEED = $(LINT_PACKAGES)
lint: deps
	$(CLANG_CONFIGURE)
	tools/lint.sh $(CLANG_BUILD) $(JOBS)

# Real doors on several nodes for SOAK_MINUTES (default 2), SOAK_NODES at a
# time (default 8), on one data directory: bench/soak_nodes.sh.
SOAK_MINUTES ?= 2
SOAK_NODES   ?= 8

soak: build
	bench/soak_nodes.sh $(SOAK_MINUTES) $(SOAK_NODES) $(BUILD)

play: NEED = $(PLAY_PACKAGES)
play: programs
	@if [ ! -d $(PLAYDIR) ]; then mkdir -p $(PLAYDIR) && cp data/*.VRL data/*.DAT data/*.MAZ $(PLAYDIR)/ 2>/dev/null; \
	  echo "Prepared $(PLAYDIR)/ from data/"; fi
	cd $(PLAYDIR) && $(abspath $(BUILD))/vorrel LOCAL

# A remote call from this terminal: the door runs in the background in
# $(CALLDIR) with a DOOR32.SYS and connects back to a socket on localhost,
# and socat connects this terminal to that socket, raw. The terminal should
# be 80x25 or larger; CALL_OPTS=--utf8 suits a UTF-8 terminal (the default),
# CALL_OPTS= a CP437 one. Ctrl-C hangs up.
CALLDIR   ?= call
CALLPORT  ?= 2324
CALL_OPTS ?= --utf8

call: NEED = $(PLAY_PACKAGES) socat
call: programs
	@if [ ! -d $(CALLDIR) ]; then mkdir -p $(CALLDIR) && cp data/*.VRL data/*.DAT data/*.MAZ $(CALLDIR)/ 2>/dev/null; \
	  echo "Prepared $(CALLDIR)/ from data/"; fi
	@printf 'make call\r\n\r\n\r\ndoor32.sys\r\n38400\r\n' > $(CALLDIR)/DOOR.CFG
	@printf '2\r\n-1\r\n38400\r\nmake call\r\n1\r\n%s\r\n%s\r\n20\r\n60\r\n1\r\n1\r\n' \
	  "$${USER:-CALLER}" "$${CALLER:-$${USER:-CALLER}}" > $(CALLDIR)/door32.sys
	@echo "Calling the door on 127.0.0.1:$(CALLPORT) (its messages go to $(CALLDIR)/door.stderr) ..."
	@cd $(CALLDIR) && { sleep 1; exec $(CURDIR)/$(BUILD)/vorrel $(CALL_OPTS) --socket $(CALLPORT) DOOR.CFG \
	  </dev/null >door.stdout 2>door.stderr; } &
	@socat STDIO,raw,echo=0,isig=1 TCP-LISTEN:$(CALLPORT),bind=127.0.0.1,reuseaddr; \
	  stty sane 2>/dev/null; echo; echo "The door has hung up."

# Installs through CMake's install rules, the programs stripped, the folders
# it makes 0755 whatever the sysop's umask (the files get their modes from
# the rules). CMake
# lists what went where in $(BUILD)/install_manifest.txt, which `make deb`
# writes again with the package's files: `make install` keeps its own copy
# in INSTALLED, and `make uninstall` (with the same DESTDIR) removes exactly
# what that lists.
INSTALLED ?= $(BUILD)/installed-files.txt

install: NEED = $(PLAY_PACKAGES)
install: programs
	umask 022 && DESTDIR="$(DESTDIR)" cmake --install $(BUILD) --prefix "$(PREFIX)" --strip
	cp $(BUILD)/install_manifest.txt "$(INSTALLED)"

uninstall:
	@sh tools/uninstall.sh "$(INSTALLED)" "$(DESTDIR)"

# The Debian package vorrel_<version>_<arch>.deb, here: installs under /usr
# with `apt-get install ./vorrel_<version>_<arch>.deb`, removed with
# `dpkg -r vorrel`. dpkg-shlibdeps (dpkg-dev) writes its Depends.
# CONTACT="Name <address>" sets its Maintainer (kept for later builds).
deb: NEED = $(PLAY_PACKAGES) dpkg-dev file
deb: programs
	$(if $(CONTACT),cmake -S . -B $(BUILD) -DCPACK_PACKAGE_CONTACT="$(CONTACT)" >/dev/null)
	rm -f $(BUILD)/package/*.deb
	cd $(BUILD) && umask 022 && cpack -G DEB -B $(abspath $(BUILD))/package
	cp $(BUILD)/package/vorrel_*.deb .
	@cd $(BUILD)/package && ls -1 vorrel_*.deb

clean:
	rm -rf $(BUILD) build-asan $(CLANG_BUILD)
