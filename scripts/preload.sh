# Sourced by the scripts that preload a shim of the build.
#
# preloadable PATH: prints PATH as LD_PRELOAD can take it. LD_PRELOAD splits
# its list at spaces and colons, so a path that holds one (a checkout in such
# a folder) is given through a link in a folder of /tmp made for the calling
# shell, removed by remove_preload_links (call it from the caller's EXIT trap).
preload_links=""
preloadable() {
  case $1 in
    *[[:space:]:]*)
      [ -n "$preload_links" ] || preload_links=$(mktemp -d /tmp/gu-preload.XXXXXX) || return 1
      ln -sf "$1" "$preload_links/${1##*/}" && echo "$preload_links/${1##*/}"
      ;;
    *) echo "$1" ;;
  esac
}
remove_preload_links() {
  [ -z "$preload_links" ] || rm -rf "$preload_links"
}
