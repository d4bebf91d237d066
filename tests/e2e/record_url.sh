#!/bin/sh
# Stands in for the user's browser: notes the address it was asked to open.
printf '%s\n' "$1" >> "$TAMRI_E2E_RECORDS/opened"
