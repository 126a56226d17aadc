#!/bin/sh
# run_with_display.sh COMMAND...: runs a wine program on a virtual X display. A wine server that was
# started without a display would leave the program without a window driver, so the prefix's server
# is ended before the run, and again after it for the runs without a display.
wineserver -k 2>/dev/null
xvfb-run -a -s "-screen 0 1280x1024x24" "$@"
status=$?
wineserver -k 2>/dev/null
exit $status
