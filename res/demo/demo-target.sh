#!/bin/sh
# The target of a build's first run (build/Vornhale.ini starts it): says on
# the terminal that it was started, and with which parameters.
printf 'vornhale demo target: started with %d parameters:' "$#"
for a in "$@"; do printf ' [%s]' "$a"; done
printf '\n'
