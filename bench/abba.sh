# Shared by the benchmarks that time clients side by side (sourced, POSIX sh).
#
# abba_order ROUND "A B": the clients' order in that round, each client twice
# in a mirror: "A B B A" in odd rounds, "B A A B" in even ones, so that no
# client has the first or the last slot more often, whatever the number of
# rounds.
abba_order() {
    abba_back=""
    for abba_word in $2; do abba_back="$abba_word${abba_back:+ $abba_back}"; done
    if [ $(($1 % 2)) -eq 1 ]; then echo "$2 $abba_back"; else echo "$abba_back $2"; fi
}

# abba_rounds COUNT "A B" PREFIX ROUND: for each round R from 1 to COUNT
# prints "PREFIXround R of COUNT (ORDER)" and runs the command ROUND with R
# and the round's order; stops with the command's failure.
abba_rounds() {
    abba_round=1
    while [ "$abba_round" -le "$1" ]; do
        abba_this=$(abba_order "$abba_round" "$2")
        echo "${3}round $abba_round of $1 ($abba_this)"
        "$4" "$abba_round" "$abba_this" || return 1
        abba_round=$((abba_round + 1))
    done
}
