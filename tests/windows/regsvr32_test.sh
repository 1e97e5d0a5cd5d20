#!/usr/bin/env bash
# regsvr32 registers the DLL in the real registry, reg query shows the two
# values of the registration table, and regsvr32 /u removes them again.
#
#   regsvr32_test.sh DLL WINE_RUN...
set -euo pipefail
dll=$1
shift
wine_run=("$@")
class='HKCR\CLSID\{27715D07-9DFF-4fd1-AD54-2387ACF4F0D5}'
fail() { echo "FAIL: $*" >&2; exit 1; }

# reg prints its own line ends (CRLF); the value is what follows REG_SZ.
default_value() { "${wine_run[@]}" reg query "$1" /ve 2>/dev/null | tr -d '\r' | sed -n 's/.*REG_SZ *//p'; }
exists() { "${wine_run[@]}" reg query "$1" > /dev/null 2>&1; }

"${wine_run[@]}" regsvr32 /s /u "$dll" > /dev/null 2>&1 || true  # from an earlier run
exists "$class" && fail "the class key is there before registration"

"${wine_run[@]}" regsvr32 /s "$dll" || fail "regsvr32 failed"
name=$(default_value "$class")
[[ $name == "KALDO Ogg Reader" ]] || fail "class key default value: '$name'"
server=$(default_value "$class\\InprocServer32")
[[ $server == *'\kd_ogg_reader.dll' && $server == ?:* ]] || fail "InprocServer32 default value: '$server'"
# Nothing else: no threading model, no other subkey.
values=$("${wine_run[@]}" reg query "$class" /s 2>/dev/null | tr -d '\r' | grep -c 'REG_' || true)
[[ $values == 2 ]] || fail "expected exactly two values below the class key, found $values"

"${wine_run[@]}" regsvr32 /s "$dll" || fail "registering a second time failed"
[[ $(default_value "$class\\InprocServer32") == "$server" ]] || fail "the second registration changed the path"

"${wine_run[@]}" regsvr32 /s /u "$dll" || fail "regsvr32 /u failed"
exists "$class\\InprocServer32" && fail "InprocServer32 is still there after regsvr32 /u"
exists "$class" && fail "the class key is still there after regsvr32 /u"
echo "registered as '$name' at '$server', and removed again"
