#!/usr/bin/env bash
# Makes the interface sounds with sox: short tones, 22050 Hz, 16-bit mono PCM.
# Run from this folder. The files are committed; this script records how they
# were made. 0 a button click, 1 a soft tick, 2 a prompt opens, 3 a prompt is
# answered, 4 something finished.
set -eu
sox -n -r 22050 -b 16 -c 1 click.wav synth 0.03 sine 1800 fade q 0.002 0.03 0.025 vol 0.5
sox -n -r 22050 -b 16 -c 1 soft.wav synth 0.06 sine 1200 fade q 0.005 0.06 0.05 vol 0.4
sox -n -r 22050 -b 16 -c 1 open.wav synth 0.12 sine 660:990 fade q 0.01 0.12 0.08 vol 0.4
sox -n -r 22050 -b 16 -c 1 answer.wav synth 0.1 sine 990:660 fade q 0.01 0.1 0.07 vol 0.4
sox -n -r 22050 -b 16 -c 1 done.wav synth 0.08 sine 880 synth 0.08 sine mix 1320 fade q 0.01 0.16 0.1 vol 0.4 pad 0 0
