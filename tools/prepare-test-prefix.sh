#!/usr/bin/env bash
# Readies the running test prefix: fixtures and stand-ins that the tests expect to find there.
set -euo pipefail
build=$1
: "$build"
