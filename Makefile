# The two commands of the README:
#   make test              install what is missing, build, run every test
#   make run [APP=brimfile] install what is missing, build, start a program
BUILD ?= build
APP ?= tessaray
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
CMAKE_FLAGS ?=
GENERATOR := $(shell command -v ninja >/dev/null 2>&1 && echo "-G Ninja")

ifeq ($(CI),true)
export QT_QPA_PLATFORM ?= offscreen
endif

.PHONY: deps configure build test run clean

deps:
	@./scripts/install-deps

configure: deps
	@if [ ! -f $(BUILD)/CMakeCache.txt ]; then cmake -S . -B $(BUILD) $(GENERATOR) $(CMAKE_FLAGS); fi

build: configure
	cmake --build $(BUILD) --parallel $(JOBS)

test: build
	cd $(BUILD) && ctest --output-on-failure --parallel $(JOBS) --timeout 600

run: build
	./$(BUILD)/$(APP)

clean:
	rm -rf $(BUILD)
