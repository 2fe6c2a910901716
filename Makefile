# The two commands of the README:
#   make test               install what is missing, build, run every test
#   make run [APP=brimfile] install what is missing, build, start a program
# and the checks CI runs as well:
#   make test-asan          every test under AddressSanitizer, LeakSanitizer and UBSan
#   make test-tsan          the thread-heavy suites under ThreadSanitizer
#   make check-layers       includes that cross a layer the wrong way
#   make lint               the C++ lines changed (scripts/lint), by clang-format
#                           (.clang-format) and clang-tidy (.clang-tidy)
#   make sweep              the journeys that try every menu item, key and button
#                           of both programs, state by state (those of Brimfile
#                           are left out of make test: several minutes each)
#   make build, make build-tsan
#                           the builds of make test and make test-tsan alone
# and for packaging:
#   make install [PREFIX=/usr/local] [DESTDIR=]
#                           the programs, their resources, Tessaray's desktop
#                           entry, icon and site-document type
# and, on demand (clang and libFuzzer; CI does not need them):
#   make fuzz               builds the fuzz targets of fuzz/ and runs each for
#                           FUZZ_TIME seconds from the committed corpus
#
# Under CI=true, `make test` is the AddressSanitizer build (build-asan/), so
# that the command of the README is the one CI runs.
APP ?= tessaray
PREFIX ?= /usr/local
DESTDIR ?=
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
CMAKE_FLAGS ?=

ifeq ($(CI),true)
SANITIZER ?= asan
export QT_QPA_PLATFORM ?= offscreen
endif
ifeq ($(SANITIZER),asan)
BUILD ?= build-asan
SANITIZER_FLAGS := -DTY_ASAN=ON -DTY_TSAN=OFF -DCMAKE_BUILD_TYPE=Debug
else
BUILD ?= build
SANITIZER_FLAGS := -DTY_ASAN=OFF -DTY_TSAN=OFF
endif
TSAN_BUILD ?= build-tsan
FUZZ_BUILD ?= build-fuzz
FUZZ_TIME ?= 60
FUZZ_TARGETS = FetchShortcuts TransmitFavorites

# Ninja when there is one (it is looked for after the packages are in).
GENERATOR = $$(command -v ninja >/dev/null 2>&1 && echo "-G Ninja")

# $(call configure,<folder>,<flags>): configures a build folder, and again
# when it exists (packages installed since, such as GoogleTest, are found).
configure = @if [ ! -f $(1)/CMakeCache.txt ]; then \
    cmake -S . -B $(1) $(GENERATOR) $(2) $(CMAKE_FLAGS); \
    else cmake -S . -B $(1) $(2) $(CMAKE_FLAGS) >/dev/null; fi

.PHONY: test sweep build run install test-asan test-tsan build-tsan check-layers lint fuzz clean

run:
	@./scripts/install-deps run
	$(call configure,$(BUILD),$(SANITIZER_FLAGS))
	cmake --build $(BUILD) --parallel $(JOBS) --target $(APP)
	./$(BUILD)/$(APP)

# Installed into the system (no DESTDIR), the desktop's caches of entries
# and types are brought up to date when their tools are there.
install:
	@./scripts/install-deps run
	$(call configure,$(BUILD),$(SANITIZER_FLAGS))
	cmake --build $(BUILD) --parallel $(JOBS) --target tessaray brimfile
	DESTDIR="$(DESTDIR)" cmake --install $(BUILD) --prefix "$(PREFIX)"
	@if [ -z "$(DESTDIR)" ]; then \
	    if command -v update-desktop-database >/dev/null 2>&1; then update-desktop-database -q "$(PREFIX)/share/applications" || true; fi; \
	    if command -v update-mime-database >/dev/null 2>&1; then update-mime-database "$(PREFIX)/share/mime" || true; fi; \
	fi

test: build
	cd $(BUILD) && ctest --output-on-failure --no-tests=error --parallel $(JOBS) --timeout 600

# The sweeps of both programs' menus, keys and buttons (several minutes each).
sweep: build
	cd $(BUILD) && ctest --output-on-failure --no-tests=error --parallel $(JOBS) --timeout 1500 --label-regex sweep

# The build of `make test` without its tests.
build:
	@./scripts/install-deps test
	$(call configure,$(BUILD),$(SANITIZER_FLAGS))
	cmake --build $(BUILD) --parallel $(JOBS)

test-asan:
	@$(MAKE) --no-print-directory test SANITIZER=asan

# Only the thread-heavy libraries and their suites are built: Qt is not
# instrumented, and a third full build would not fit CI's time.
test-tsan: build-tsan
	cd $(TSAN_BUILD) && ctest --output-on-failure --no-tests=error --parallel $(JOBS) --timeout 600

build-tsan:
	@./scripts/install-deps test
	$(call configure,$(TSAN_BUILD),-DTY_ASAN=OFF -DTY_TSAN=ON -DCMAKE_BUILD_TYPE=Debug)
	cmake --build $(TSAN_BUILD) --parallel $(JOBS) --target tsan_suites

check-layers:
	@./scripts/install-deps check
	./scripts/check-layers

# Changed since the merge-base with origin/main, else since the commit of
# .ci/lint-base (the last whose lines passed CI), else in the last commit
# (and not committed yet); clang-tidy reads the compile commands of $(BUILD), so
# the folder is configured (not built) first. Fails on any finding.
lint:
	@./scripts/install-deps test
	$(call configure,$(BUILD),$(SANITIZER_FLAGS))
	./scripts/lint $(BUILD)

# New inputs go to $(FUZZ_BUILD)/corpus-<target>; the committed corpus is
# only read. A finding stops with the input that caused it.
fuzz:
	@./scripts/install-deps fuzz
	cmake -S fuzz -B $(FUZZ_BUILD) $(GENERATOR) -DCMAKE_CXX_COMPILER=clang++ $(CMAKE_FLAGS)
	cmake --build $(FUZZ_BUILD) --parallel $(JOBS)
	@for t in $(FUZZ_TARGETS); do \
	    mkdir -p $(FUZZ_BUILD)/corpus-$$t && \
	    ./$(FUZZ_BUILD)/$${t}Fuzzer -max_total_time=$(FUZZ_TIME) -artifact_prefix=$(FUZZ_BUILD)/ \
	        $(FUZZ_BUILD)/corpus-$$t fuzz/corpus/$$t || exit 1; \
	done

clean:
	rm -rf build build-asan build-tsan $(BUILD) $(TSAN_BUILD) $(FUZZ_BUILD)
