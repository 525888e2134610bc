# What a user would write instead of regionmark: one bed5r file.
# Usage: mawk -v out=PATH_bed5r.bed -f regionmark.awk PATH
BEGIN { FS = "\t"; OFS = "\t"; printf "" > out }
{
  name = $4; len = length(name)
  if (index(name, "L-REGION+V-REGION")) { column = substr(name, 1, len - 18); code = "V" }
  else if (index(name, "D-REGION")) { column = substr(name, 1, len - 9); code = "D" }
  else if (index(name, "J-REGION")) { column = substr(name, 1, len - 9); code = "J" }
  else if (index(name, "C-REGION")) { column = substr(name, 1, len - 9); code = "C" }
  else if (index(name, "5'UTR")) { column = "5'UTR"; code = "5UTR" }
  else if (index(name, "UNANNOTATED")) { column = substr(name, 1, len - 12); code = "UNANNOTATED" }
  else { column = name; code = "" }
  print $1, $2, $3, column, code > out
}
