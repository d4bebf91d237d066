#!/bin/sh
# Engine stand-in for tests: records its environment, then ends with code 3
# a moment later, while the shell still waits for it to listen.
env -0 > "$TAMRI_E2E_RECORDS/.partial-$$" && mv "$TAMRI_E2E_RECORDS/.partial-$$" "$TAMRI_E2E_RECORDS/env-$$"
sleep 1
exit 3
