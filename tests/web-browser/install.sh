#!/usr/bin/env bash
# Installs the browser tests' packages when they are missing (see ../support/npm_ci.sh).
exec bash "$(dirname "$0")/../support/npm_ci.sh" "$(dirname "$0")" playwright-core
