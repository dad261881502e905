#!/usr/bin/env bash
# Installs the stock WebSocket client's packages when they are missing (see ../support/npm_ci.sh).
exec bash "$(dirname "$0")/../support/npm_ci.sh" "$(dirname "$0")" ws pomelo-protocol
