#!/bin/sh
# Engine stand-in for tests: asked to end (SIGTERM), it notes the request (the
# file "asked"), saves its work (the file "saved") and ends; with
# TAMRI_E2E_TERM_DELAY set it takes that many seconds to save; with
# TAMRI_E2E_IGNORE_TERM set it ignores the request. Its environment is
# recorded once that is in place; then it idles.
if [ -n "$TAMRI_E2E_IGNORE_TERM" ]; then
  trap '' TERM
else
  trap ': > "$TAMRI_E2E_RECORDS/asked"; sleep "${TAMRI_E2E_TERM_DELAY:-0}"; echo saved > "$TAMRI_E2E_RECORDS/saved"; exit 0' TERM
fi
env -0 > "$TAMRI_E2E_RECORDS/.partial-$$" && mv "$TAMRI_E2E_RECORDS/.partial-$$" "$TAMRI_E2E_RECORDS/env-$$"
while :; do sleep 0.1; done
