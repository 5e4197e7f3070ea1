.PHONY: all deps build run test

all: build

deps:
	bash scripts/install-deps

build: deps
	bash scripts/build

run: build
	bash scripts/run

test: build
	bash scripts/test
