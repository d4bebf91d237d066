#!/bin/sh
# Engine stand-in for tests: records its environment, starts a program of
# its own (its process id in the file "grandchild") and then idles, with no
# watch of its own on the shell.
env -0 > "$TAMRI_E2E_RECORDS/.partial-$$" && mv "$TAMRI_E2E_RECORDS/.partial-$$" "$TAMRI_E2E_RECORDS/env-$$"
sleep 600 &
echo $! > "$TAMRI_E2E_RECORDS/.grandchild" && mv "$TAMRI_E2E_RECORDS/.grandchild" "$TAMRI_E2E_RECORDS/grandchild"
exec sleep 600
