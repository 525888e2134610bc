# What a user would write instead of regionsift: one BED4 file per region marker.
# Usage: mawk -v stem=PATH_WITHOUT_.bed -f regionsift.awk PATH
BEGIN {
  FS = "\t"; OFS = "\t"
  v = stem "_v.bed"; d = stem "_d.bed"; j = stem "_j.bed"
  c = stem "_c.bed"; u = stem "_u.bed"; n = stem "_n.bed"
  printf "" > v; printf "" > d; printf "" > j; printf "" > c; printf "" > u; printf "" > n
}
{
  name = $4
  if (index(name, "L-REGION+V-REGION")) out = v
  else if (index(name, "D-REGION")) out = d
  else if (index(name, "J-REGION")) out = j
  else if (index(name, "C-REGION")) out = c
  else if (index(name, "5'UTR")) out = u
  else if (index(name, "UNANNOTATED")) out = n
  else next
  print $1, $2, $3, name > out
}
