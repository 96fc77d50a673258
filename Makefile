# make run   - install what is missing, build, start vthost with four shells
# make test  - install what is missing, build, run every test
# make test-sanitizers - the same under ASan and UBSan, in build-sanitizers/
# make dos   - build the DOS programs
# make dosbox - build them and start DOSBox with VTHOST.COM
# make dosbox-linux - the same with four shells of this machine (vthost-bridge)
# make install - build, then install under PREFIX (/usr/local), below DESTDIR if given
# make deb   - build, then make the Debian package build/vthost_VERSION_ARCH.deb
BUILD ?= build
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?=

SANITIZER_BUILD ?= build-sanitizers
PREFIX ?= /usr/local
DESTDIR ?=

.PHONY: all deps build run test test-sanitizers dos dosbox dosbox-linux install deb clean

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

# Every report is fatal; leaks count as reports, but for the few in the
# libraries below vthost that tools/sanitizers/leaks.supp names and explains.
# Reports are written to files, so that one from a program whose end no
# test looks at (a helper, a child) still fails the run.
SANITIZER_REPORTS = $(abspath $(SANITIZER_BUILD))/sanitizer-reports
test-sanitizers: export ASAN_OPTIONS = detect_leaks=1:halt_on_error=1:log_path=$(SANITIZER_REPORTS)/asan
test-sanitizers: export LSAN_OPTIONS = suppressions=$(CURDIR)/tools/sanitizers/leaks.supp:print_suppressions=0
test-sanitizers: export UBSAN_OPTIONS = print_stacktrace=1:halt_on_error=1:log_path=$(SANITIZER_REPORTS)/ubsan
test-sanitizers: deps
	@cmake -S . -B $(SANITIZER_BUILD) -DVTHOST_SANITIZE=ON $(CMAKE_FLAGS) >/dev/null
	@cmake --build $(SANITIZER_BUILD) -j $(JOBS)
	@rm -rf $(SANITIZER_REPORTS) && mkdir -p $(SANITIZER_REPORTS)
	@cd $(SANITIZER_BUILD) && ctest --output-on-failure -j $(JOBS); status=$$?; \
	  if [ -n "$$(ls $(SANITIZER_REPORTS))" ]; then \
	    for report in $(SANITIZER_REPORTS)/*; do echo "== $$report"; cat "$$report"; done; \
	    echo "sanitizer reports: $$(ls $(SANITIZER_REPORTS) | wc -l)"; exit 1; \
	  fi; exit $$status

dos: build
	@cmake --build $(BUILD) --target dos

dosbox: dos
	./tools/dosbox/run-dosbox.sh $(BUILD) $(CYCLES)

dosbox-linux: dos
	./tools/dosbox/run-dosbox-linux.sh $(BUILD) $(CYCLES) $(PORT)

install: build
	@./tools/install.sh "$(BUILD)" "$(PREFIX)" "$(DESTDIR)"

deb: build
	@./tools/make-deb.sh "$(BUILD)"

clean:
	rm -rf $(BUILD) $(SANITIZER_BUILD)
