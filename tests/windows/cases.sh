# The cases of the Windows suite, in the order they run: "function|name shown in the run".
# Each runs comterm.exe under wine and checks the console's cells, the bytes at the far
# end of its COM port and its exit status. Sourced by run_suite.sh.
CASES=(
  "case_usage|usage text for -h"
  "case_invalid_option|invalid option -q: error line, status 1"
  "case_invalid_number|invalid number -p abc: error line, status 1"
  "case_opening_line|opening line for -p 7 -b 9600; Escape ends with status 0"
  "case_line_settings|line settings reach the port: 115200, odd parity, two stop bits, flow"
  "case_keys|typed keys reach the wire and are echoed"
  "case_alt_keypad|Alt with keypad digits 6, 5 sends A"
  "case_receive_plain|bytes from the wire shown as characters"
  "case_receive_hex|bytes from the wire shown as hex tokens"
  "case_myavr|myAVR blocks at start and after Escape"
  "case_stc|STC blocks every 100 ms on a silent line, none after the first answer"
  "case_missing_port|a COM port that does not exist: serial error line, status 1"
  "case_comm_records|Win32 serial records: DCB, time-outs and COMSTAT copied field by field"
  "case_port_returns|a COM port's device goes and returns: disconnected, reconnected, relaying on"
  "case_tcp_port|tcp:// to a listener on 127.0.0.1: keys out, bytes in, Escape closes"
  "case_escape_without_character|Escape reported with character 0 ends the session, closing steps run"
  "case_ctrl_c|Ctrl+C reaches the line as 03; the session goes on"
  "case_received_controls|ESC[2J ESC[31m, FF and VT from the line show as glyphs and act on nothing"
  "case_no_modem_lines|a COM port without modem lines: 30 sessions of keys and bytes, none freezes"
  "case_stamp_zone|--timestamps with TZ=Europe/Berlin: the stamp is Berlin time, not UTC"
  "case_command_key|--dtr=0 --rts=0 low before the first byte; Ctrl+T d raises DTR, Ctrl+T q ends"
  "case_vt_mode|--vt on wine's console, which shows VT sequences as text: refused, status 1"
  "case_ymodem_send|--send: a YMODEM transfer to lrzsz's rb behind COM5 arrives intact"
)

# Key events as "VK SCAN CHAR STATE", the way a PC console reports them.
KEY_ESCAPE="27 1 27 0"
KEY_ESCAPE_WITHOUT_CHARACTER="27 1 0 0"
KEY_ENTER="13 28 13 0"
KEY_UP="38 72 0 0"
KEY_A="65 30 97 0"
KEY_B="66 48 98 0"
KEY_K="75 37 107 0"
KEY_CTRL_C="67 46 3 8"
KEY_D="68 32 100 0"
KEY_Q="81 16 113 0"
KEY_CTRL_T="84 20 20 8"
ALT_DOWN="down 18 56 0 2"
ALT_UP="up 18 56 0 0"
KEYPAD_6_WITH_ALT="102 77 0 2"
KEYPAD_5_WITH_ALT="101 76 0 2"

MYAVR_DATA_MODE="08 00 00 00 D5 A6 FD E1 F7 E2 C6 64"
MYAVR_PROGRAMMING_MODE="08 00 00 00 D5 A6 FD E1 F7 E2 C6 70"
STC_SYNC="01 00 00 00 7F"
ERROR_HEADER='^exception at [0-9A-F]{8}:$'

# The opening line for a port with the defaults but for the fields given as name=value.
opening_line() {
  local -A f=([com]=5 [baud]=19200 [databits]=8 [parity]=N [stop]=0 [softflow]=0
    [hardflow]=0 [hexmode]=0 [stcmode]=0)
  local pair
  for pair in "$@"; do f[${pair%%=*}]=${pair#*=}; done
  printf 'opening com=%s baud=%s databits=%s parity=%s stop=%s softflow=%s hardflow=%s' \
    "${f[com]}" "${f[baud]}" "${f[databits]}" "${f[parity]}" "${f[stop]}" "${f[softflow]}" \
    "${f[hardflow]}"
  printf ' hexmode=%s stcmode=%s' "${f[hexmode]}" "${f[stcmode]}"
}

# Looks at the cells the program left behind when it ended.
use_final_dump() {
  LAST_DUMP="$CTL/final"
  [[ -s $LAST_DUMP ]] && return 0
  fail "no final dump of the console"
  return 1
}

# Starts comterm.exe on COM5 with these options.
start_on_com5() {
  attach_port 5 && launch -p 5 "$@"
}

# Presses Escape, expects status 0 and, in the cells left behind, nothing after `row`.
escape_ends() {
  press "$KEY_ESCAPE" || return 1
  expect_status 0
  use_final_dump && expect_blank_from "$1"
}

case_usage() {
  local path
  path=$(windows_path "$EXE") || return 1
  launch -h || return 1
  expect_status 0
  use_final_dump || return 1
  local usage_line="Usage: ${path//\\/\\\\} -h"
  expect_row 0 "$usage_line"
  expect_attributes 0 "${#usage_line}" 0007
  local -a lines=(
    " -p --port         1, 2, 3 etc."
    " -b --baud         9600, 19200, etc."
    " -d --data         8 or 7"
    " -r --parity       N, E, O"
    " -s --stop         0=one, 1=1.5, 2=two"
    " -f --softflow     softflow"
    " -h --hardflow     hardflow"
    " -m --myavr        switch to myAVR data mode"
    " -c --stc          switch to STC mode"
    " -x --hex          enable hex mode"
    "    --device=NAME  a path, loop://, tcp://, rfc2217://, unix:// or usb:VID:PID"
    "    --no-reconnect end the run when the device is lost instead of waiting for it"
    "    --list         list the serial ports of this machine and exit"
    "    --timestamps=F stamp received lines; F: time (default), iso, elapsed, delta"
    "    --log=FILE     append every received byte to FILE"
    "    --char-delay=N pause N ms after each key sent (0 to 10000)"
    "    --line-delay=N pause N ms more after each Enter sent (0 to 10000)"
    "    --no-echo      send typed keys without showing them"
    "    --imap=NAMES   show received line ends: lfcrlf, crlf, igncr"
    "    --omap=NAMES   send Enter as: crlf, lf"
    "    --send=FILE    send FILE as soon as the port is open, then go on"
    "    --protocol=P   protocol of --send: xmodem, xmodem-1k, ymodem (default)"
    "    --command-key  X: Ctrl+X (a letter) and a key run a command; ? lists them"
    "    --dtr=0|1      DTR low or high from the moment the port opens"
    "    --rts=0|1      RTS low or high from the moment the port opens"
    "    --pulse-ms=N   how long D and R pulse a line, 1 to 10000 ms (default 100)"
    "    --vt           terminal mode: colours and full-screen programs, filtered"
    "    --version      print the version and stop"
  )
  local row
  for row in "${!lines[@]}"; do expect_row $((row + 1)) "${lines[row]}"; done
  expect_blank_from $((${#lines[@]} + 1))
  expect_cursor 0 $((${#lines[@]} + 1))
}

case_invalid_option() {
  launch -q || return 1
  expect_status 1
  use_final_dump || return 1
  expect_row 0 "exception at 00000000:"
  expect_row 1 "$(indented 22 'Invalid option at position 1: "q".')"
  expect_blank_from 2
}

case_invalid_number() {
  launch -p abc || return 1
  expect_status 1
  use_final_dump || return 1
  expect_row_like 0 "$ERROR_HEADER"
  expect_row 1 "$(indented 22 '"abc" is an invalid integer.')"
  expect_blank_from 2
}

case_opening_line() {
  attach_port 7 && launch -p 7 -b 9600 || return 1
  await_row 0 "$(opening_line com=7 baud=9600)" || return 1
  await_termios 7 speed=9600 databits=8 parodd=0 cstopb=0 crtscts=0 ixon=0
  # The suite's COM ports have modem lines only through the preload aid; without them the
  # receive waits do not wait, so a run that never reached the aid proves less than it says.
  wait_until 5 test -e "$CASE_DIR/modem-answered" ||
    fail "the preload aid answered no modem-line request of wine ($WINE)"
  escape_ends 1
  expect_wire 7 ""
}

case_line_settings() {
  attach_port 6 && launch -p 6 -b 115200 -r O -s 2 -f --hardflow || return 1
  await_row 0 "$(opening_line com=6 baud=115200 parity=O stop=2 softflow=1 hardflow=1)"
  # A pty keeps PARENB off whatever is asked, but PARODD shows the odd parity asked for.
  await_termios 6 speed=115200 parodd=1 cstopb=1 crtscts=1 ixon=1
  escape_ends 1
}

case_keys() {
  start_on_com5 || return 1
  await_row 0 "$(opening_line)" || return 1
  # Through the terminal first, as a user types; then exact events.
  type_in_pane "xy"
  await_wire 5 "78 79" || return 1
  press "$KEY_UP" "$KEY_A" "$KEY_B" "$KEY_ENTER"
  await_wire 5 "78 79 00 48 61 62 0D"
  # The arrow shows as two cells, 0 and 'H'; Enter's CR returns to the row's start.
  await_row 1 'xy\x00Hab'
  expect_cursor 0 1
  escape_ends 2
  expect_row 1 'xy\x00Hab'
  expect_wire 5 "78 79 00 48 61 62 0D"
}

case_alt_keypad() {
  start_on_com5 || return 1
  await_row 0 "$(opening_line)" || return 1
  press "$ALT_DOWN" "$KEYPAD_6_WITH_ALT" "$KEYPAD_5_WITH_ALT" "$ALT_UP"
  await_wire 5 "41"
  await_row 1 "A"
  escape_ends 2
}

# Types one key and waits until it arrives, which proves the relay loop is running.
relay_running() {
  press "$KEY_K" && await_wire 5 "6B"
}

case_receive_plain() {
  start_on_com5 || return 1
  relay_running || return 1
  peer_send 5 'Hello\r\ncaf\xe9\x07!'
  await_row 1 "kHello"
  await_row 2 'caf\xE9!'
  escape_ends 3
}

case_receive_hex() {
  start_on_com5 -x || return 1
  relay_running || return 1
  # A received 0 is shown too: the relay tells it from a silent wait.
  peer_send 5 'A\n\xff\x00B'
  await_row 1 "k#41 #0A #FF #00 #42"
  escape_ends 2
}

case_myavr() {
  start_on_com5 -m || return 1
  await_row 1 "MyAVR: switching to data mode" || return 1
  expect_row 0 "$(opening_line)"
  await_wire 5 "$MYAVR_DATA_MODE"
  press "$KEY_ESCAPE"
  expect_status 0
  use_final_dump || return 1
  expect_row 2 "MyAVR: switching to programming mode"
  expect_blank_from 3
  # The far end may still be reading the last block when the program's status appears.
  await_wire 5 "$MYAVR_DATA_MODE $MYAVR_PROGRAMMING_MODE" 5
}

# The sync blocks repeated `count` times.
sync_blocks() {
  local i text=
  for ((i = 0; i < $1; i++)); do text+=" $STC_SYNC"; done
  printf '%s' "${text# }"
}

case_stc() {
  start_on_com5 -c || return 1
  wire_has_block() { (($(wire_count 5) >= 5)); }
  if ! wait_until 10 wire_has_block; then
    fail "no sync block arrived"
    return 1
  fi
  # Pace: one block per 100 ms wait; loose bounds, since only the order of magnitude
  # tells a timed wait from one that returns at once.
  local start_bytes start_ns end_bytes end_ns per_second
  start_bytes=$(wire_count 5)
  start_ns=$(date +%s%N)
  sleep 1
  end_bytes=$(wire_count 5)
  end_ns=$(date +%s%N)
  per_second=$(((end_bytes - start_bytes) * 200000000 / (end_ns - start_ns)))
  ((per_second >= 3 && per_second <= 30)) ||
    fail "sync blocks per second: expected about 10, found $per_second"
  # The first non-zero byte from the target ends them for good.
  peer_send 5 'A'
  sleep 0.5
  local blocks=$(($(wire_count 5) / 5))
  sleep 0.5
  expect_wire 5 "$(sync_blocks "$blocks")"
  local dots
  printf -v dots '%*s' "$blocks" ''
  await_row 1 "${dots// /.}A"
  escape_ends 2
}

# COM99: far above the ports wine finds on a machine, and never mapped by the suite.
case_missing_port() {
  launch -p 99 || return 1
  expect_status 1
  use_final_dump || return 1
  expect_row 0 "$(opening_line com=99)"
  expect_row_like 1 "$ERROR_HEADER"
  expect_row_like 2 "^ {22}Communication error [0-9]+: [^ ]"
  expect_blank_from 3
}

# Unit tests of the serial backend's record copies, built here and run under wine.
case_comm_records() {
  local program="$CASE_DIR/comm_records_test.exe"
  if ! build_windows_program "$program" tests/windows/comm_records_test.cpp \
    src/driver/win32/comm_records_win32.cpp >"$CASE_DIR/build.log" 2>&1; then
    fail "the record tests do not build: $(head -c 600 "$CASE_DIR/build.log")"
    return 1
  fi
  run_windows_program "$program" "$CASE_DIR/output"
  local status=$? line
  ((status == 0)) && return 0
  fail "the record tests ended with status $status"
  while IFS= read -r line; do fail "$line"; done <"$CASE_DIR/output"
  return 1
}

# COM5's device goes (its pty's far end closes and the dosdevices link is removed) and
# comes back on a new pty under the same link, as an unplugged USB adapter returns.
case_port_returns() {
  start_on_com5 || return 1
  relay_running || return 1
  rm -f "$WINEPREFIX/dosdevices/com5" "$CASE_DIR/com5/slave"
  kill "${PEER_PIDS[-1]}" && wait "${PEER_PIDS[-1]}" 2>/dev/null
  port_lost() { dump_screen && [[ $(screen_row "$LAST_DUMP" 2) == "disconnected com=5: "* ]]; }
  if ! wait_until 10 port_lost; then
    fail "no disconnected row: [$(screen_row "$LAST_DUMP" 2)]"
    return 1
  fi
  expect_row 1 "k"
  expect_row_like 2 '^disconnected com=5: [^.]*[^. ]$'
  # A key typed while the port is away goes nowhere.
  press "$KEY_A" || return 1
  attach_port 5 || return 1
  await_row 3 "reconnected com=5" || return 1
  relay_running || return 1
  peer_send 5 'back'
  await_row 4 "kback"
  expect_wire 5 "6B"
  escape_ends 5
}

# tcp:// to a listener of the suite's own on 127.0.0.1 (its directory stands in for a COM
# port's, so the wire helpers serve it as "port 9"), both ways.
case_tcp_port() {
  local dir="$CASE_DIR/com9"
  mkdir -p "$dir"
  if ! build_aid "$AIDS/tcp_peer" "$AIDS_SRC/tcp_peer.c" gcc -O2 -Wall -Wextra -Werror \
    >"$CASE_DIR/build.log" 2>&1; then
    fail "tcp_peer does not build: $(head -c 600 "$CASE_DIR/build.log")"
    return 1
  fi
  "$AIDS/tcp_peer" "$dir" </dev/null >"$dir/log" 2>&1 &
  PEER_PIDS+=($!)
  if ! wait_until 5 test -s "$dir/port"; then
    fail "tcp_peer did not start"
    return 1
  fi
  local device="tcp://127.0.0.1:$(<"$dir/port")"
  launch "--device=$device" || return 1
  await_row 0 "opening device=$device baud=19200 databits=8 parity=N stop=0 softflow=0 hardflow=0 hexmode=0 stcmode=0" ||
    return 1
  press "$KEY_A" "$KEY_B"
  await_wire 9 "61 62" || return 1
  peer_send 9 'Hi\xff!'
  await_row 1 'abHi\xFF!'
  escape_ends 2
  wait_until 5 test -e "$dir/closed" || fail "the connection was not closed after Escape"
}

# Wine's console in a terminal reports Escape as virtual key 27 with character 0.
case_escape_without_character() {
  start_on_com5 -m || return 1
  await_row 1 "MyAVR: switching to data mode" || return 1
  await_wire 5 "$MYAVR_DATA_MODE" || return 1
  press "$KEY_ESCAPE_WITHOUT_CHARACTER"
  expect_status 0
  use_final_dump || return 1
  expect_row 2 "MyAVR: switching to programming mode"
  expect_blank_from 3
  await_wire 5 "$MYAVR_DATA_MODE $MYAVR_PROGRAMMING_MODE" 5
}

# Ctrl+C as the console reports it: a console with processed input on takes it for the
# control event that ends the program; comterm turns processed input off, so it is a key.
# (Typed into wine's terminal, Ctrl+C never reaches the console: wine leaves the terminal's
# ISIG on, so the terminal turns it into SIGINT for every wine process.)
case_ctrl_c() {
  start_on_com5 || return 1
  relay_running || return 1
  press "$KEY_CTRL_C"
  await_wire 5 "6B 03" || return 1
  press "$KEY_A"
  await_wire 5 "6B 03 61"
  escape_ends 2
}

case_received_controls() {
  start_on_com5 || return 1
  relay_running || return 1
  peer_send 5 '\x1b[2J\x1b[31mred\x0c\x0bX\x7f'
  # ESC as its PC glyph (U+2190), FF and VT as theirs (U+2640, U+2642), DEL as U+2302.
  await_row 1 'k\u2190[2J\u2190[31mred\u2640\u2642X\u2302' || return 1
  local pane
  pane=$(pane_capture -e)
  [[ $pane == *"$(opening_line)"* ]] || fail "the pane was cleared: [$(pane_capture | head -n 3)]"
  [[ $pane == *$'\e[31m'* ]] && fail "the pane shows red: the line's colour reached the terminal"
  [[ $(pane_capture) == *"[2J"* ]] || fail "the sequence's text is not in the pane"
  escape_ends 2
}

# Without the preload aid wine cancels every comm-event wait within a few milliseconds,
# or fails it at once, so waits end back to back while keys (typed through the terminal,
# as a user types) and bytes come: no session may then wait on a transfer record whose
# result was already taken. Sessions froze that way within a few keys.
case_no_modem_lines() {
  USE_PRELOAD=0
  attach_port 5 || return 1
  local session round sent=0 i
  for ((session = 1; session <= 30; session++)); do
    launch -p 5 || return 1
    # Keys typed before the console is set up can wait in the terminal's line buffer.
    await_row 0 "$(opening_line)" || return 1
    for round in 1 2 3 4 5; do
      type_in_pane "k"
      ((sent++))
      wire_reached() { (($(wire_count 5) >= sent)); }
      # Loose: a slow machine's first wine session has been seen to take more than 10 s.
      wait_until 30 wire_reached || {
        fail "session $session: key $round did not reach the line in 30 s"
        dump_screen
        break
      }
      # Bytes in small writes, so that some arrive just as a wait starts.
      for ((i = 0; i < 20; i++)); do peer_send 5 "$round"; done
    done
    press "$KEY_ESCAPE"
    if ! await_status 10; then
      fail "session $session froze"
      return 1
    fi
    [[ $(<"$CTL/status") == 0 ]] || fail "session $session ended with status $(<"$CTL/status")"
    ((${#CASE_FAILURES[@]} == 0)) || return 1
  done
  [[ -e $CASE_DIR/modem-answered ]] && fail "the modem-line requests were answered"
  return 0
}

# Wine passes a Linux zone name on in TZ, which the C library cannot read (it then stamps
# UTC); the stamp is to be the system zone's time. Berlin differs from UTC all year.
case_stamp_zone() {
  TZ=Europe/Berlin start_on_com5 --timestamps || return 1
  relay_running || return 1
  local before after
  before=$(TZ=Europe/Berlin date +%H:%M)
  peer_send 5 'hi\r\n'
  stamped() { dump_screen && [[ $(screen_row "$LAST_DUMP" 1) =~ \[([0-9]{2}:[0-9]{2}):[0-9]{2}\.[0-9]{3}\]\ hi ]]; }
  wait_until 10 stamped || {
    fail "no stamped line: [$(screen_row "$LAST_DUMP" 1)]"
    return 1
  }
  after=$(TZ=Europe/Berlin date +%H:%M)
  local stamp=${BASH_REMATCH[1]}
  [[ $stamp == "$before" || $stamp == "$after" ]] ||
    fail "stamp $stamp: expected Berlin time $before (UTC $(date -u +%H:%M))"
  escape_ends 2
}

case_command_key() {
  start_on_com5 -m --dtr=0 --rts=0 --command-key=t || return 1
  await_wire 5 "$MYAVR_DATA_MODE" || return 1
  # Both lines were low when the data-mode command was written, and stayed low.
  if line_log | grep '^write ' | grep -qv 'DTR=0 RTS=0$'; then
    fail "a write while a line was high: $(line_log | tr '\n' ';')"
  fi
  [[ $(last_lines) == "DTR=0 RTS=0" ]] || fail "lines after the open: $(last_lines)"
  press "$KEY_CTRL_T" "$KEY_D" || return 1
  lines_are() { [[ $(last_lines) == "$1" ]]; }
  wait_until 5 lines_are "DTR=1 RTS=0" || fail "DTR not raised by Ctrl+T d: $(last_lines)"
  press "$KEY_CTRL_T" "$KEY_Q" || return 1
  expect_status 0
  use_final_dump || return 1
  expect_row 2 "[comterm] DTR=1"
  expect_row 3 "MyAVR: switching to programming mode"
  await_wire 5 "$MYAVR_DATA_MODE $MYAVR_PROGRAMMING_MODE" 5
}

# Wine's console takes ENABLE_VIRTUAL_TERMINAL_PROCESSING and still shows a sequence as
# text, so terminal mode is refused there, the probe taken back before the error line.
case_vt_mode() {
  start_on_com5 --vt || return 1
  expect_status 1
  use_final_dump || return 1
  expect_row 0 "$(opening_line)"
  expect_row_like 1 "$ERROR_HEADER"
  expect_row 2 "$(indented 22 '--vt needs a console that processes VT sequences: this console does not.')"
  expect_blank_from 3
}

# Puts lrzsz's rb behind COM<n>: socat joins a pseudo-terminal of its own (the port) to
# rb on another. rb starts once the file `go` appears, so that its first request is not
# lost to the purge that opening the port does; a sleep after it keeps the port present.
attach_rb_port() {
  local n=$1 dir="$CASE_DIR/com$1"
  mkdir -p "$dir"
  # rb runs in socat's folder and writes the file there.
  (cd "$dir" && exec socat "PTY,link=port,rawer" \
    "SYSTEM:while [ ! -e go ]; do sleep 0.05; done; rb 2>/dev/null; exec sleep 20,pty,rawer" \
    </dev/null >socat.log 2>&1) &
  PEER_PIDS+=($!)
  if ! wait_until 5 test -e "$dir/port"; then
    fail "socat for COM$n did not start"
    return 1
  fi
  ln -sfn "$(readlink -f "$dir/port")" "$WINEPREFIX/dosdevices/com$n"
  MAPPED_PORTS+=("$n")
}

case_ymodem_send() {
  command -v rb >/dev/null && command -v socat >/dev/null || {
    fail "rb (lrzsz) and socat are needed"
    return 1
  }
  local source="$CASE_DIR/fw image.bin" path shown
  head -c 40000 /dev/urandom >"$source"
  path=$(windows_path "$source") || return 1
  shown=${path//\\/\\\\} # the dump writes a backslash as two
  attach_rb_port 5 || return 1
  launch -p 5 -b 115200 "--send=$path" || return 1
  await_row 1 "sending $shown with YMODEM: waiting for the receiver, Escape cancels" || return 1
  touch "$CASE_DIR/com5/go"
  arrived() { cmp -s "$source" "$CASE_DIR/com5/fw image.bin"; }
  wait_until 60 arrived || fail "the file did not arrive intact: $(ls -l "$CASE_DIR/com5")"
  sent_line() {
    dump_screen && [[ $(screen_row "$LAST_DUMP" 2) == "sent $shown: 40000 bytes in "* ]]
  }
  wait_until 10 sent_line || fail "no final line: $(screen_row "$LAST_DUMP" 2)"
  escape_ends 3
}
