#!/bin/sh
# tools/deps for a user that is neither root nor allowed sudo, with packages
# missing (a dpkg-query that knows none): it names them, says how to install
# them and fails, without asking for a password. As root the check runs as
# user nobody; as any other user, as that user.
set -u
deps="$1"
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
mkdir "$scratch/bin"
cp "$deps" "$scratch/deps"
printf '#!/bin/sh\nexit 1\n' > "$scratch/bin/dpkg-query"
chmod 755 "$scratch" "$scratch/bin" "$scratch/bin/dpkg-query" "$scratch/deps"
run="env PATH=$scratch/bin:/usr/bin:/bin $scratch/deps"
if [ "$(id -u)" -eq 0 ]; then
  command -v setpriv >/dev/null || { echo "no setpriv: left out"; exit 0; }
  run="setpriv --reuid=nobody --regid=nogroup --clear-groups $run"
fi
output=$($run </dev/null 2>&1)
status=$?
echo "$output"
[ "$status" -eq 1 ] || { echo "exit status $status, not 1"; exit 1; }
for word in "these Debian packages are missing: g++" "apt-get install" "libgtest-dev"; do
  case "$output" in *"$word"*) ;; *) echo "missing from the message: $word"; exit 1 ;; esac
done
case "$output" in *"command not found"*|*"password"*) echo "unwanted text"; exit 1 ;; esac
exit 0
