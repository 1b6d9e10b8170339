#!/usr/bin/env bash
# Debian's lilv tools read the LV2 bundle: lv2ls lists the plug-in, lv2info shows its name, ports and latency.
# Usage: Lv2ToolsTest.sh <path of Vastrin.lv2>
set -euo pipefail

bundle="$1"
uri="https://velmora.org/plugins/vastrin"
export LV2_PATH="$(dirname "$bundle")"

fail() { echo "FAIL: $*" >&2; exit 1; }

lv2ls | grep -qx "$uri" || fail "lv2ls does not list $uri"

info="$(lv2info "$uri")"
grep -q "Name: *Vastrin" <<<"$info" || fail "lv2info shows no name Vastrin"
grep -q "Has latency: *yes" <<<"$info" || fail "lv2info shows no latency port"
for symbol in audio_in_1 audio_in_2 audio_in_3 audio_in_4 audio_out_1 audio_out_2 latency; do
    grep -q "Symbol: *$symbol\$" <<<"$info" || fail "lv2info shows no port $symbol"
done
# A port's types are listed in no fixed order, so the audio type may sit on a continuation line.
[ "$(grep -Ec "^[[:space:]]*(Type:)?[[:space:]]*http://lv2plug.in/ns/lv2core#AudioPort\$" <<<"$info")" -eq 6 ] || fail "expected 6 audio ports"
# The class label comes from lv2core's own bundle when it is installed; the type itself is in the description.
grep -Eq "Class: *(Instrument Plugin|Plugin)\$" <<<"$info" || fail "lv2info shows no plug-in class"
grep -q "a lv2:InstrumentPlugin" "$bundle/dsp.ttl" || fail "the description does not name an instrument"
# Hosts must connect the side-chain ports: JUCE's LV2 wrapper reads every audio input.
if awk '/Symbol: *audio_in_/{port=1} /^$/{port=0} port && /connectionOptional/{found=1} END{exit !found}' <<<"$info"; then
    fail "an audio input port is optional"
fi
# The maintainer gives no homepage or email: an empty link would make hosts show the bundle's own dsp.ttl.
! grep -q "<>" "$bundle/dsp.ttl" || fail "the description holds an empty link <>"
grep -q "Author: *VELMORA_DSP" <<<"$info" || fail "lv2info shows no author"
if grep -E "^[[:space:]]*Author (Email|Homepage):" <<<"$info" | grep -qvE "Author (Email|Homepage): *(https://|mailto:)"; then
    fail "lv2info shows an author link that leads nowhere: $(grep -E "Author (Email|Homepage):" <<<"$info")"
fi
echo "lv2ls and lv2info read $bundle"
