#!/bin/sh
# Engine stand-in for tests: records the environment it was started with
# (NUL-separated, named by its process id), then becomes the development engine.
env -0 > "$TAMRI_E2E_RECORDS/.partial-$$" && mv "$TAMRI_E2E_RECORDS/.partial-$$" "$TAMRI_E2E_RECORDS/env-$$"
exec "$TAMRI_E2E_DEV_ENGINE"
