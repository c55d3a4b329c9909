# Sourced by the packaging tests (after common.sh): runs an installed Weather through its
# launcher under Xvfb with one city, until the city's forecast has come through the gateway
# and the window shows its first frame, then ends it as the session would (SIGTERM).
#
#   run_weather_to_first_frame PROGRAM GATEWAY_PORT DATA_FOLDER WEATHER
#
# PROGRAM is the launcher or Weather itself; WEATHER is the installed Weather, which must answer
# --help and --version while that copy runs (before its single-instance check would hand the
# command line to the running copy). DATA_FOLDER is where the programs keep settings.xml and
# downloads/. The screenshot is kept
# as $build/packaging/<test>-first-frame.png for a person to look at.
run_weather_to_first_frame() {
  local launcher=$1 port=$2 data=$3 weather_program=$4
  local reg="$build/tools/reg"
  mkdir -p "$data/downloads"
  rm -f "$data/downloads/_GBEN1363.xml"
  echo '<Locations><Item city="London" city_code="GBEN1363"/></Locations>' >"$data/settings.xml"
  "$reg" set 'HKEY_CURRENT_USER\Software\ORLEK\Weather' FeedServer sz "http://127.0.0.1:$port"

  Xvfb -displayfd 3 -screen 0 800x900x24 -nolisten tcp 3>"$scratch/display" 2>"$scratch/xvfb.log" &
  local xvfb=$!
  child_pids+=("$xvfb")
  for _ in $(seq 1 100); do [ -s "$scratch/display" ] && break; sleep 0.05; done
  local display=":$(cat "$scratch/display")"

  DISPLAY=$display ORLEK_FEEDGATE_ADDRESS="127.0.0.1:$port" "$launcher" >"$scratch/weather.log" 2>&1 &
  local weather=$!
  child_pids+=("$weather")
  check "Weather fetches the city's forecast through the gateway" wait_for_file "$data/downloads/_GBEN1363.xml" 60

  # The first frame: the window shows more than one colour.
  local shot="$build/packaging/$(basename "$0")-first-frame.png" colours=0
  for _ in $(seq 1 100); do
    if import -display "$display" -window root "$shot" 2>/dev/null; then
      colours=$(convert "$shot" -format %k info: 2>/dev/null || echo 0)
      [ "$colours" -gt 8 ] && break
    fi
    sleep 0.2
  done
  check "Weather shows its first frame ($colours colours, $shot)" test "$colours" -gt 8
  check "Weather --version answers while a copy runs" \
    sh -c "DISPLAY=$display timeout 10 '$weather_program' --version | grep -qx 'Weather [0-9.]*'"
  check "Weather --help answers while a copy runs" \
    sh -c "DISPLAY=$display timeout 10 '$weather_program' --help | grep -q 'Weather'"
  kill -TERM "$weather" 2>/dev/null || true
  local ended=no
  for _ in $(seq 1 100); do kill -0 "$weather" 2>/dev/null || { ended=yes; break; }; sleep 0.1; done
  check "Weather ends on SIGTERM" test "$ended" = yes
  wait "$weather" 2>/dev/null || true
  kill "$xvfb" 2>/dev/null || true
  grep -v '^start-feedgate: ' "$scratch/weather.log" | head -n 20 || true
}
