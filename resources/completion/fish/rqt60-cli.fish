# fish completion for rqt60-cli

# The MIDI output ports' names, as `rqt60-cli list --json` gives them (one port a line in
# "outputs"), on the MIDI system the line asks for.
function __rqt60_cli_ports
    set -l line (commandline -opc)
    set -l program $line[1]
    set -l i 2
    while test $i -le (count $line)
        switch $line[$i]
            case -m --midi
                set i (math $i + 1)
                set -a program --midi $line[$i]
            case '--midi=*'
                set -a program --midi (string replace -- --midi= '' $line[$i])
            case -s --simulate
                set -a program --simulate
        end
        set i (math $i + 1)
    end
    $program list --json 2>/dev/null |
        sed -n -e '/^  "outputs": \[$/,/^  \]/{' \
            -e 's/^    {"index": [0-9]*, "name": "\(.*\)", "match": [a-z]*},\{0,1\}$/\1/p' -e '}' |
        sed -e 's/\\\\\\\\/\x01/g' -e 's/\\\\"/"/g' -e 's/\x01/\\\\/g'
end

set -l commands list version update verify
complete -c rqt60-cli -f
complete -c rqt60-cli -n "not __fish_seen_subcommand_from $commands" -a list -d "list the MIDI ports and the device"
complete -c rqt60-cli -n "not __fish_seen_subcommand_from $commands" -a version -d "show the device's versions"
complete -c rqt60-cli -n "not __fish_seen_subcommand_from $commands" -a update -d "write the firmware into the device"
complete -c rqt60-cli -n "not __fish_seen_subcommand_from $commands" -a verify -d "compare the device's firmware with the program's"
complete -c rqt60-cli -s i -l instance -x -a "(seq 1 20)" -d "use copy number N and its port names"
complete -c rqt60-cli -s m -l midi -x -a "alsa jack" -d "the MIDI system to use"
complete -c rqt60-cli -s p -l port -x -a "(__rqt60_cli_ports)" -d "the device's output port by name or index"
complete -c rqt60-cli -s a -l all -d "update every device found, at once"
complete -c rqt60-cli -s s -l simulate -d "run against a simulated device inside the program"
complete -c rqt60-cli -l no-verify -d "update without reading the firmware back"
complete -c rqt60-cli -l force -d "update without comparing first"
complete -c rqt60-cli -l json -d "the result as JSON on stdout"
complete -c rqt60-cli -l firmware -x -a "(__fish_complete_directories)" -d "the firmware images from this folder"
complete -c rqt60-cli -l allow-test-firmware -d "update: write generated test firmware to a device"
complete -c rqt60-cli -s q -l quiet -d "nothing on stderr but errors"
complete -c rqt60-cli -s v -l verbose -d "each request and reply on stderr"
complete -c rqt60-cli -l log -r -F -d "what -v shows, and every line on stderr, also into this file"
complete -c rqt60-cli -s h -l help -d "show the usage and the options"
complete -c rqt60-cli -s V -l version -d "show the version and the firmware images"
