#!/usr/bin/env bash
# Installs playwright-core when it is missing (see ../support/npm_ci.sh).
exec bash "$(dirname "$0")/../support/npm_ci.sh" "$(dirname "$0")" playwright-core
