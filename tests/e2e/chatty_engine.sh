#!/bin/sh
# Engine stand-in for tests: prints its token in two writes a moment apart,
# then as much filler as TAMRI_E2E_BURST_BYTES asks, then becomes the
# recording engine.
token=$TAMRI_DESKTOP_TOKEN
printf 'token %s' "$(printf %s "$token" | cut -c1-20)"
sleep 0.3
printf '%s printed\n' "$(printf %s "$token" | cut -c21-)"
if [ -n "$TAMRI_E2E_BURST_BYTES" ]; then
  head -c "$TAMRI_E2E_BURST_BYTES" /dev/zero | tr '\0' 'x'
  echo
fi
exec "$(dirname "$0")/recording_engine.sh"
