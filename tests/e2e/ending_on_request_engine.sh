#!/bin/sh
# Engine stand-in for tests: records its environment and serves as the
# development engine until the test writes an exit code into end-<its pid>
# in the records folder; then it ends by itself with that code. Asked to
# end by the shell, it ends.
records=$TAMRI_E2E_RECORDS
env -0 > "$records/.partial-$$" && mv "$records/.partial-$$" "$records/env-$$"
"$TAMRI_E2E_DEV_ENGINE" &
engine=$!
trap 'kill $engine 2>/dev/null; wait $engine; exit 143' TERM
while [ ! -e "$records/end-$$" ]; do sleep 0.1; done
kill $engine 2>/dev/null
wait $engine
exit "$(cat "$records/end-$$")"
