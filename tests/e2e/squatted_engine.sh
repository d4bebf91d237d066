#!/bin/sh
# Engine stand-in for tests: records its environment, then waits until the
# test has let another program take its port (the file "squatted" appears)
# and keeps starting the development engine until it can listen there.
env -0 > "$TAMRI_E2E_RECORDS/.partial-$$" && mv "$TAMRI_E2E_RECORDS/.partial-$$" "$TAMRI_E2E_RECORDS/env-$$"
while [ ! -e "$TAMRI_E2E_RECORDS/squatted" ]; do sleep 0.1; done
until "$TAMRI_E2E_DEV_ENGINE"; do sleep 0.5; done
