# make run   - install what is missing, build, start vthost with four shells
# make test  - install what is missing, build, run every test
# make dos   - build the DOS programs
# make dosbox - build them and start DOSBox with VTHOST.COM
BUILD ?= build
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?=

.PHONY: all deps build run test dos dosbox clean

all: build

deps:
	@./tools/install-deps.sh

build: deps
	@cmake -S . -B $(BUILD) $(CMAKE_FLAGS) >/dev/null
	@cmake --build $(BUILD) -j $(JOBS)

run: build
	$(BUILD)/vthost $(ARGS)

test: build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

dos: build
	@cmake --build $(BUILD) --target dos

dosbox: dos
	./tools/dosbox/run-dosbox.sh $(BUILD) $(CYCLES)

clean:
	rm -rf $(BUILD)
