# The two commands of the README: `make run` and `make test`. `make build` stops before starting.
SHELL := /bin/bash
.PHONY: run build test deps frontend native fuzz bench clean

run: build
	./build/zelqor $(ARGS)

build: deps frontend native

deps:
	@scripts/install-deps.sh

frontend: deps
	@scripts/build-frontend.sh

native: deps frontend
	@scripts/build.sh

test: build
	@scripts/test.sh

fuzz: deps
	@scripts/fuzz.sh

bench: build
	@scripts/bench.sh

clean:
	rm -rf build build-test build-fuzz build-bench frontend/dist
