# Wall time against input size, from the table bench/run.sh writes:
#   gnuplot -e "data='time-vs-size.tsv'; out='time-vs-size.png'; runs=10; size_runs=3; main_mb=200" bench/plot.gp
# Columns: MB, copy floor, regionsift, regionmark, mawk regionsift.awk, mawk regionmark.awk.
if (!exists("runs")) runs = 10
if (!exists("size_runs")) size_runs = 3
if (!exists("main_mb")) main_mb = 200

set terminal pngcairo size 960,640 font "sans,11"
set output out
mawk_runs = size_runs == runs ? "" : sprintf(" (mawk: %d, but %d at %d MB)", size_runs, runs, main_mb)
set title sprintf("Wall time against input size, medians of %d runs%s", runs, mawk_runs)
set xlabel "input size (MB)"
set ylabel "wall time (s)"
set logscale xy
set autoscale fix
set offsets graph 0.04, graph 0.04, graph 0.06, graph 0.04
set ytics ("0.001" 0.001, "0.002" 0.002, "0.005" 0.005, "0.01" 0.01, "0.02" 0.02, "0.05" 0.05, \
  "0.1" 0.1, "0.2" 0.2, "0.5" 0.5, "1" 1, "2" 2, "5" 5, "10" 10, "20" 20, "50" 50, "100" 100)
set grid xtics ytics lc rgb "#dddddd"
set key top left box opaque
set datafile separator "\t"

plot data using 1:3:xtic(sprintf("%g", $1)) with linespoints lw 2 pt 5 lc rgb "#d95f02" title "regionsift", \
     data using 1:4 with linespoints lw 2 pt 7 lc rgb "#7570b3" title "regionmark", \
     data using 1:5 with linespoints lw 2 pt 4 dt 2 lc rgb "#d95f02" title "mawk -f bench/awk/regionsift.awk", \
     data using 1:6 with linespoints lw 2 pt 6 dt 2 lc rgb "#7570b3" title "mawk -f bench/awk/regionmark.awk", \
     data using 1:2 with linespoints lw 2 pt 9 lc rgb "#1b9e77" title "copy floor: dd bs=1M, then mv", \
     data using 1:($2 * 1.5) with lines lw 1 dt 3 lc rgb "#555555" title "1.5x copy floor (target)"
