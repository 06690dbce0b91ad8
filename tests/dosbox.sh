# Runs DOS batch lines in a headless DOSBox, for the checks that build 8086 programs.
#   run_in_dosbox FOLDER 'LINE' ...   mounts FOLDER as C:, runs the lines there, then exits
# Fails, with what DOSBox said, when it does not finish within five minutes.
run_in_dosbox() {
    local folder=$1 line
    shift
    printf '[sdl]\noutput=surface\n[cpu]\ncycles=max\n[mixer]\nnosound=true\n' >"$folder/dosbox.conf"
    # A batch file started from the command line does not return: EXIT ends dosbox.
    : >"$folder/RUN.BAT"
    for line in "$@" EXIT; do printf '%s\r\n' "$line" >>"$folder/RUN.BAT"; done
    SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy HOME="$folder" timeout 300 \
        dosbox -conf "$folder/dosbox.conf" -c "mount c $folder" -c "c:" -c "RUN.BAT" >"$folder/dosbox.log" 2>&1 ||
        { cat "$folder/dosbox.log" >&2; echo "FAIL: dosbox did not finish within 300 s" >&2; exit 1; }
}
