#!/usr/bin/env bash
# Starts the Windows build of deskbake under Wine, passing its arguments,
# standard streams and exit status through. scripts/test-windows.sh points
# the end-to-end tests here and sets DESKBAKE_WINE_EXE (the program),
# DESKBAKE_WINE_LOADER (the 32-bit wine loader) and the Wine prefix.
exec "${DESKBAKE_WINE_LOADER:-wine}" "$DESKBAKE_WINE_EXE" "$@"
