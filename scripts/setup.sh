#!/usr/bin/env bash
# The whole set-up of a machine for this project: Debian packages, then the run-time assets.
# Idempotent; run as root or as a user who may use sudo.
set -euo pipefail
SCRIPTS=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
bash "$SCRIPTS/setup-packages.sh"
bash "$SCRIPTS/setup-assets.sh"
