# make run   - install what is missing, build, start vthost with four shells
# make test  - install what is missing, build, run every test
# make dos   - build the DOS programs
# make dosbox - build them and start DOSBox with VTHOST.COM
# make dosbox-linux - the same with four shells of this machine (vthost-bridge)
BUILD ?= build
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?=

.PHONY: all deps build run test dos dosbox dosbox-linux clean

all: build

deps:
	@./tools/install-deps.sh

build: deps
	@cmake -S . -B $(BUILD) $(CMAKE_FLAGS) >/dev/null
	@cmake --build $(BUILD) -j $(JOBS)

# Quiet when nothing needs building: what cmake builds shows, the targets it
# finds up to date do not.
run: SHELL := /bin/bash
run: .SHELLFLAGS := -o pipefail -c
run: deps
	@cmake -S . -B $(BUILD) $(CMAKE_FLAGS) >/dev/null
	@cmake --build $(BUILD) -j $(JOBS) --target vthost -- --no-print-directory | sed -u '/^\[ *[0-9]*%\] Built target /d'
	@$(BUILD)/vthost $(ARGS)

test: build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

dos: build
	@cmake --build $(BUILD) --target dos

dosbox: dos
	./tools/dosbox/run-dosbox.sh $(BUILD) $(CYCLES)

dosbox-linux: dos
	./tools/dosbox/run-dosbox-linux.sh $(BUILD) $(CYCLES) $(PORT)

clean:
	rm -rf $(BUILD)
