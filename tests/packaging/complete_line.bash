# Asks tcpcom's bash completion for the last word of a command line:
#   bash complete_line.bash COMPLETION-FILE 'tcpcom send serial:'
# prints what it offers (COMPREPLY), sorted, a line each, then a line for each
# completion option it asked readline for.
. /usr/share/bash-completion/bash_completion
. "$1"
line=$2

# compopt works only inside a completion readline started: this stand-in
# prints what was asked for instead.
asked=()
compopt() {
    local IFS=" "
    asked+=("compopt $*")
}

# The words as readline splits them for a completion function: at blanks,
# and apart at the word-breaking ':' and '=' (COMP_WORDBREAKS).
COMP_WORDS=()
read -ra blanks <<<"$line"
for word in "${blanks[@]}"; do
    while [[ $word =~ ^([^:=]*)([:=]+)(.*)$ ]]; do
        [[ -n ${BASH_REMATCH[1]} ]] && COMP_WORDS+=("${BASH_REMATCH[1]}")
        COMP_WORDS+=("${BASH_REMATCH[2]}")
        word=${BASH_REMATCH[3]}
    done
    [[ -n $word ]] && COMP_WORDS+=("$word")
done
[[ $line == *' ' ]] && COMP_WORDS+=("")
COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
COMP_LINE=$line
COMP_POINT=${#line}
COMPREPLY=()

_tcpcom tcpcom "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
[[ ${#COMPREPLY[@]} -eq 0 ]] || printf '%s\n' "${COMPREPLY[@]}" | LC_ALL=C sort
[[ ${#asked[@]} -eq 0 ]] || printf '%s\n' "${asked[@]}"
